// SPDX-License-Identifier: MIT
#pragma once
// A session's upkeep of the database: the health check, client addresses erased once their time
// is up, and the limits' buckets that are full again dropped.

#include "server/store/StoreJob.h"

#include <cstdint>

class StoreUpkeep : public StoreJob {
public:
    using StoreJob::StoreJob;

    // Throws when the database does not answer.
    void ping();
    // Erases the client addresses of registrations stored before `before`, at most `rows` of
    // them (the oldest): how many it erased.
    std::int64_t eraseAddresses(std::int64_t before, int rows);
    // Drops the limits' buckets that have been full again since before `before` (seconds since
    // 1970), at most `rows` of them (those full longest): how many it dropped.
    std::int64_t expireLimits(std::int64_t before, int rows);
};
