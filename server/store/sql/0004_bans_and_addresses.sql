-- Bans, the address each registration came from, and indexes for the host's listings.

-- The client address of a registration, kept for moderation for a while and then erased
-- (NULL): the 16 bytes of its IPv6 form (IPv4 mapped into IPv6) as 32 lowercase hex digits,
-- so that a network is a range of it. Only the host's admin commands ever read it.
ALTER TABLE registration ADD COLUMN client_address TEXT;
-- A network's registrations, while their addresses are kept.
CREATE INDEX registration_address ON registration (client_address) WHERE client_address IS NOT NULL;
-- The addresses due to be erased, oldest first.
CREATE INDEX registration_address_age ON registration (registered_at) WHERE client_address IS NOT NULL;
-- The hidden registrations, newest first.
CREATE INDEX registration_hidden ON registration (id) WHERE hidden_at IS NOT NULL;

-- Names and networks whose registrations are refused. A network is the range of address keys
-- it covers (low to high, inclusive); `target` is the name, or the network as written
-- ("192.0.2.0/24", "2001:db8::/32").
CREATE TABLE ban (
    id {{id_column}},
    kind TEXT NOT NULL CHECK (kind IN ('name', 'address')),
    target TEXT NOT NULL,
    low TEXT,
    high TEXT,
    banned_at BIGINT NOT NULL,
    os_user TEXT NOT NULL,
    reason TEXT NOT NULL,
    UNIQUE (kind, target)
);
