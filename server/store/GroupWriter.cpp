// SPDX-License-Identifier: MIT
#include "server/store/GroupWriter.h"

#include <algorithm>
#include <cstddef>

GroupWriter::GroupWriter(std::function<std::unique_ptr<StoreSession>()> open)
    : open_(std::move(open)) {}

GroupWriter::~GroupWriter() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    queued_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void GroupWriter::submit(WriteJob& job) {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable())
        thread_ = std::thread([this] { writeQueued(); });
    queue_.push_back(&job);
    queued_.notify_one();
    written_.wait(lock, [&job] { return job.done; });
}

void GroupWriter::writeQueued() {
    std::unique_ptr<StoreSession> session;
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty())
            break;
        const std::size_t n = std::min(queue_.size(), kMostInGroup);
        std::vector<WriteJob*> group(queue_.begin(), queue_.begin() + std::ptrdiff_t(n));
        queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(n));
        lock.unlock();
        try {
            if (!session)
                session = open_();
            session->registrations().writeGroup(group);
        } catch (...) {
            // The writer's connection could not be opened: the group hears so (each job's
            // thread throws it on), and the next group tries again.
            session.reset();
            for (WriteJob* job : group)
                job->error = std::current_exception();
        }
        lock.lock();
        for (WriteJob* job : group)
            job->done = true;
        written_.notify_all();
    }
    lock.unlock();
    session.reset();
}
