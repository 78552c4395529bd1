// SPDX-License-Identifier: MIT
#pragma once
// What each of a session's jobs (StoreRegistrations, StoreModeration, ...) stands on: the
// session's connection, and the parts of the store that all its sessions share: the lock of an
// engine that lets one writer in at a time, the group writer and the generation.

#include "server/store/Store.h"

#include <functional>
#include <mutex>

class WriteTransaction;

class StoreJob {
public:
    // The job on a session's connection, used by the thread of that session.
    StoreJob(Store& store, StoreConnection& connection) : store(store), c(connection) {}

protected:
    // Runs `work` in a write transaction, which it commits or leaves to be rolled back; where
    // the database turned it back for meeting another writer, from the start again (a few
    // times).
    void writeRetrying(const std::function<void(WriteTransaction&)>& work);
    // Held by a write transaction where the engine lets one writer in at a time.
    std::mutex& writeMutex() { return store.writeMutex_; }
    // The thread that writes the registrations in groups, where the engine lets one writer in
    // at a time; else none.
    GroupWriter* writer() { return store.writer_.get(); }
    // Something was committed that moves the boards: what was read before is out of date.
    void moved() { store.generation_.fetch_add(1, std::memory_order_acq_rel); }

    Store& store;
    StoreConnection& c;
};
