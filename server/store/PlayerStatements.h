// SPDX-License-Identifier: MIT
#pragma once
// The statements of a player's pages.
#include "server/store/NamedStatement.h"

namespace statements {

// A name's shown registrations of a mode, newest first, from before :before: through the index
// of shown registrations by name (0005_players.sql).
inline constexpr NamedStatement kNameHistory{
    "name history", "SELECT id, name, url, score, speed, success, failer, registered_at, verified, "
                    "interference_ms FROM registration "
                    "WHERE mode = :mode AND name = :name AND hidden_at IS NULL AND id < :before "
                    "ORDER BY id DESC LIMIT :rows"};

} // namespace statements
