// SPDX-License-Identifier: MIT
#pragma once
// A session's upkeep of the database: the health check, and client addresses erased once their
// time is up.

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
};
