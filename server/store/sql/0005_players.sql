-- A name's own page: its shown registrations of a mode, newest first, read through an index
-- that holds the shown ones only, so that hidden ones cost the page nothing.
CREATE INDEX registration_shown_by_name ON registration (mode, name, id) WHERE hidden_at IS NULL;
