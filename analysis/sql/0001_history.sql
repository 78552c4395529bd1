-- The history's first layout. Statements end with ";" at the end of a line; "--" lines are
-- comments. A migration that has shipped is never edited: the next one changes what it made.

-- One row per game. The medians and the interference are the game's figures as stored, so that
-- the daily charts need not read the answers.
CREATE TABLE games (
    id INTEGER PRIMARY KEY,
    finished_at TEXT NOT NULL, -- local time, yyyy-MM-ddTHH:mm:ss.zzz
    day TEXT NOT NULL,         -- local date, yyyy-MM-dd
    mode INTEGER NOT NULL,
    game_length_ticks INTEGER NOT NULL,
    aborted INTEGER NOT NULL,
    success INTEGER NOT NULL,
    failer INTEGER NOT NULL,
    score REAL NOT NULL,
    answer_count INTEGER NOT NULL,
    congruent_median_ms REAL,
    incongruent_median_ms REAL,
    interference_ms REAL
);
CREATE INDEX games_finished_at ON games (finished_at);
CREATE INDEX games_day ON games (day, mode);

-- The daily charts' figures, one row per day and mode, brought up to date with every game
-- stored: the window reads them without going through the games.
CREATE TABLE days (
    day TEXT NOT NULL,
    mode INTEGER NOT NULL,
    minute_games INTEGER NOT NULL,       -- completed one-minute games
    best_score REAL,
    median_score REAL,
    interference_games INTEGER NOT NULL, -- completed games with both kinds of time
    median_interference_ms REAL,
    PRIMARY KEY (day, mode)
) WITHOUT ROWID;

CREATE TABLE answers (
    game_id INTEGER NOT NULL REFERENCES games (id) ON DELETE CASCADE,
    question INTEGER NOT NULL,
    word INTEGER NOT NULL,
    colour INTEGER NOT NULL,
    congruent INTEGER NOT NULL,
    key INTEGER NOT NULL, -- 0 Enter, 1 Space
    correct INTEGER NOT NULL,
    interval_ms REAL NOT NULL,
    within_step INTEGER NOT NULL,
    points REAL NOT NULL,
    PRIMARY KEY (game_id, question)
) WITHOUT ROWID;
