// SPDX-License-Identifier: MIT
#pragma once
// The statements of bans laid and lifted (the ban check of a registration is among
// RegistrationStatements.h).
#include "server/store/NamedStatement.h"

namespace statements {

// Nothing when the same name or network is banned already.
inline constexpr NamedStatement kInsertBan{
    "insert ban", "INSERT INTO ban (kind, target, low, high, banned_at, os_user, reason) "
                  "VALUES (:kind, :target, :low, :high, :now, :user, :reason) "
                  "ON CONFLICT (kind, target) DO NOTHING RETURNING id"};

inline constexpr NamedStatement kLockBan{
    "lock ban", "SELECT kind, target FROM ban WHERE id = :id{{for_update}}"};

inline constexpr NamedStatement kDeleteBan{"delete ban", "DELETE FROM ban WHERE id = :id"};

} // namespace statements
