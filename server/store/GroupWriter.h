// SPDX-License-Identifier: MIT
#pragma once
// The writer of an engine that lets one writer in at a time (SQLite): a thread with a
// connection of its own that writes the registrations the serving threads hand in, those that
// arrive during a commit going into the next one together. Many small commits would each wait
// for the disk; one commit of many waits once.

#include "server/store/StoreRegistrations.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A registration waiting to be written in a group, with what came of it.
struct WriteJob {
    const NewRegistration* registration = nullptr;
    const std::string* client = nullptr;
    std::int64_t now = 0;
    RegisterOutcome outcome;
    std::exception_ptr error;
    bool done = false;
};

// The most registrations one commit takes.
constexpr std::size_t kMostInGroup = 256;

class GroupWriter {
public:
    // `open` gives the writer's session, on the writer's thread: at its first group, and again
    // for the next group after it failed.
    explicit GroupWriter(std::function<std::unique_ptr<StoreSession>()> open);
    // Writes what is queued, then ends the thread.
    ~GroupWriter();
    GroupWriter(const GroupWriter&) = delete;
    GroupWriter& operator=(const GroupWriter&) = delete;

    // Queues the job and returns once its group is written or has failed (job.error).
    void submit(WriteJob& job);

private:
    void writeQueued();

    std::function<std::unique_ptr<StoreSession>()> open_;
    std::mutex mutex_;
    std::condition_variable queued_, written_;
    std::vector<WriteJob*> queue_;
    bool stop_ = false;
    std::thread thread_; // started by the first job
};
