-- Limits that hold across the boundary of a minute or a day, per client address and per name,
-- and score counts without the scores that no name holds any more.

-- The fixed windows give way to token buckets; what they had counted is let go.
DROP TABLE client_quota;

-- A token bucket per subject ("addr " and an address's limit key, or "name " and a name) and
-- span: full_at is the moment, in milliseconds since 1970, from which the span's whole
-- allowance is free again. Each registration stored moves it on by the span over the
-- allowance; one that would move it beyond a span from now is refused. A row whose moment has
-- passed is the same as no row, and is dropped some time later.
CREATE TABLE rate_limit (
    subject TEXT NOT NULL,
    span_seconds INTEGER NOT NULL,
    full_at BIGINT NOT NULL,
    PRIMARY KEY (subject, span_seconds)
);
CREATE INDEX rate_limit_expiry ON rate_limit (full_at);

-- A score is dropped from the counts when its last name leaves it, so that a rank is a sum over
-- the scores that names hold.
DELETE FROM board_score WHERE names = 0;
