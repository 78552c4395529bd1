// SPDX-License-Identifier: MIT
#pragma once
// The statements of the boards' policy: the store's settings, and the registrations whose boards
// a change of policy builds again.
#include "server/store/NamedStatement.h"

namespace statements {

inline constexpr NamedStatement kFindSetting{"find setting",
                                             "SELECT value FROM store_setting WHERE name = :name"};

inline constexpr NamedStatement kKeepSetting{
    "keep setting", "INSERT INTO store_setting (name, value) VALUES (:name, :value) "
                    "ON CONFLICT (name) DO UPDATE SET value = excluded.value"};

// The shown registrations of games not verified, after :after, in the order of their ids.
inline constexpr NamedStatement kUnverifiedShown{
    "unverified shown", "SELECT id, mode, name, registered_at FROM registration "
                        "WHERE id > :after AND verified = 0 AND hidden_at IS NULL "
                        "ORDER BY id LIMIT :rows"};

} // namespace statements
