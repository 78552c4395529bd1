-- One game, one registration: a name's registrations sent again within a game's length of the
-- player's clock are the same game, and a record is held by the first name and mode that sent
-- it.

-- A name's recent registrations in a mode, in the order they were stored: those of the last day
-- are compared by the time of day the player's clock gave them.
CREATE INDEX registration_name_time ON registration (mode, name, registered_at);
-- The registrations of a record, whatever their name and mode.
CREATE INDEX registration_record ON registration (record);
