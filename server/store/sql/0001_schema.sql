-- The ranking's tables. Statements end with ";" at the end of a line; "{{...}}" are filled in
-- by the engine's dialect (server/SqlDialect.cpp). {{clustered}} marks tables that are read in
-- the order of their primary key and never by anything else.

-- Every accepted registration, once. The mode, the name and the scrambled record (which holds
-- the player's time of day) identify it: reloading the same address adds nothing.
CREATE TABLE registration (
    id {{id_column}},
    mode INTEGER NOT NULL CHECK (mode IN (3, 4)),
    name TEXT NOT NULL,
    url TEXT NOT NULL,
    record TEXT NOT NULL,
    score INTEGER NOT NULL,
    success INTEGER NOT NULL CHECK (success >= 0),
    failer INTEGER NOT NULL CHECK (failer >= 0),
    speed TEXT NOT NULL,
    played_at TEXT NOT NULL,
    registered_at BIGINT NOT NULL,
    UNIQUE (mode, name, record)
);

-- Each name's best registration on each board: a mode, a period (0 all time, 1 a week, 2 a
-- day) and the day number the period starts on (0 for all time). An earlier registration keeps
-- its place against a later one with the same score.
CREATE TABLE best (
    mode INTEGER NOT NULL,
    board_period INTEGER NOT NULL,
    board_start BIGINT NOT NULL,
    name TEXT NOT NULL,
    score INTEGER NOT NULL,
    registration_id BIGINT NOT NULL REFERENCES registration (id),
    PRIMARY KEY (mode, board_period, board_start, name)
){{clustered}};
-- Serves a board in the list's order, and a rank as a count over a range of it.
CREATE INDEX best_board ON best (mode, board_period, board_start, score DESC, registration_id);

-- How many names have each best score on a board: a rank, one more than the names above,
-- is a sum over the scores above rather than a count over the names.
CREATE TABLE board_score (
    mode INTEGER NOT NULL,
    board_period INTEGER NOT NULL,
    board_start BIGINT NOT NULL,
    score INTEGER NOT NULL,
    names INTEGER NOT NULL CHECK (names >= 0),
    PRIMARY KEY (mode, board_period, board_start, score)
){{clustered}};

-- Registrations stored per client address in a window of span_seconds (a minute, a day)
-- starting at span_start; a window's row is counted up as registrations are stored.
CREATE TABLE client_quota (
    address TEXT NOT NULL,
    span_seconds INTEGER NOT NULL,
    span_start BIGINT NOT NULL,
    stored INTEGER NOT NULL,
    PRIMARY KEY (address, span_seconds, span_start)
);
CREATE INDEX client_quota_expiry ON client_quota (span_seconds, span_start);
