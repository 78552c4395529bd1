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

// Buckets full again since before :before (milliseconds since 1970), the :rows that have been
// full longest: a bucket full again holds what no row holds.
inline constexpr NamedStatement kExpireLimits{
    "expire limits",
    "DELETE FROM rate_limit WHERE (subject, span_seconds) IN (SELECT subject, span_seconds "
    "FROM rate_limit WHERE full_at < :before ORDER BY full_at LIMIT :rows)"};

} // namespace statements
