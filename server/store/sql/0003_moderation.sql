-- Moderation: a registration can be hidden (and shown again) without being deleted, and every
-- action of a host is written down.

-- When a registration was hidden (seconds since 1970; NULL while it is shown) and why. A hidden
-- registration is on no board: each of its name's boards holds the best of the name's others.
ALTER TABLE registration ADD COLUMN hidden_at BIGINT;
ALTER TABLE registration ADD COLUMN hidden_reason TEXT;

-- Every moderation action, appended and never changed: when, the operating system's user who
-- ran it, what (hide, unhide, clear-url), on which registrations, why, and how many rows it
-- changed.
CREATE TABLE moderation_log (
    id {{id_column}},
    acted_at BIGINT NOT NULL,
    os_user TEXT NOT NULL,
    action TEXT NOT NULL,
    targets TEXT NOT NULL,
    reason TEXT NOT NULL,
    affected INTEGER NOT NULL
);
