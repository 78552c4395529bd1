-- What the boards were built under, and where a verified game's interference stands.

-- Settings the store keeps for itself, by name. "boards": which registrations the boards were
-- built of, "all" or "verified" (no row: all), so that a server started under the other policy
-- knows to build them again.
CREATE TABLE store_setting (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

-- How many names of a mode have, as their row on the all-time board, a verified game of each
-- interference (whole milliseconds, within -10000 .. 10000): where a game's interference stands
-- is a sum over these counts, as a score's is over board_score.
CREATE TABLE board_interference (
    mode INTEGER NOT NULL,
    interference_ms INTEGER NOT NULL,
    games INTEGER NOT NULL CHECK (games >= 0),
    PRIMARY KEY (mode, interference_ms)
){{clustered}};
INSERT INTO board_interference (mode, interference_ms, games)
SELECT b.mode, CAST(ROUND(CAST(CASE WHEN r.interference_ms < -10000 THEN -10000
    WHEN r.interference_ms > 10000 THEN 10000 ELSE r.interference_ms END AS NUMERIC)) AS INTEGER)
    AS ms, COUNT(*)
FROM best b JOIN registration r ON r.id = b.registration_id
WHERE b.board_period = 0 AND r.verified > 0 AND r.interference_ms IS NOT NULL
GROUP BY b.mode, ms;
