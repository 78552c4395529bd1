-- What the site knows of the game behind a registration. `verified`: 0 nothing beyond its
-- record, 1 its uploaded answers give the record, 2 they also answer the questions of a seed
-- the site dealt. `interference_ms`: the game's colour-word interference from those answers
-- (NULL when unknown or too few answers). `answers`: the uploaded answers, compressed (NULL
-- when none came).
ALTER TABLE registration ADD COLUMN verified INTEGER NOT NULL DEFAULT 0 CHECK (verified IN (0, 1, 2));
ALTER TABLE registration ADD COLUMN interference_ms {{double}};
ALTER TABLE registration ADD COLUMN answers {{bytes}};
