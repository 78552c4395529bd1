// SPDX-License-Identifier: MIT
#pragma once
// The statements of the store's upkeep.
#include "server/store/NamedStatement.h"

namespace statements {

// Addresses kept past their time, the oldest :rows of them, erased.
inline constexpr NamedStatement kEraseAddresses{
    "erase addresses",
    "UPDATE registration SET client_address = NULL WHERE id IN (SELECT id FROM registration "
    "WHERE client_address IS NOT NULL AND registered_at < :before "
    "ORDER BY registered_at LIMIT :rows)"};

} // namespace statements
