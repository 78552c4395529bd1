-- Games verified from their answers: whether the site replayed a registration's answers to its
-- record (1) and also to the questions of a seed it dealt (2), or neither (0); the game's
-- colour-word interference in milliseconds (NULL when unknown); and the answers as they were
-- sent, compressed (NULL when none came).
ALTER TABLE registration ADD COLUMN verified INTEGER NOT NULL DEFAULT 0;
ALTER TABLE registration ADD COLUMN interference_ms {{double}};
ALTER TABLE registration ADD COLUMN answers {{blob}};
