// SPDX-License-Identifier: MIT
#include "server/http/WorkerPool.h"

#include <algorithm>

WorkerPool::WorkerPool(WorkerPoolConfig config) : config_(std::move(config)) {
    config_.threads = std::max(1, config_.threads);
    config_.queueLimit = std::max<std::size_t>(1, config_.queueLimit);
    for (int i = 0; i < config_.threads; ++i)
        threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

bool WorkerPool::tryPost(Job job) {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= config_.queueLimit)
            return false;
        queue_.emplace_back(std::move(job), Clock::now());
        lastJob_ = Clock::now();
    }
    wake_.notify_one();
    return true;
}

void WorkerPool::work() {
    if (config_.threadStart)
        config_.threadStart();
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            auto [job, queued] = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            job(queued);
            lock.lock();
            lastJob_ = Clock::now();
            continue;
        }
        if (stopping_)
            break;
        const auto due = lastJob_ + config_.quietPeriod;
        if (config_.quiet && Clock::now() >= due) {
            lastJob_ = Clock::now(); // the other threads wait another period
            lock.unlock();
            config_.quiet();
            lock.lock();
            continue;
        }
        if (config_.quiet)
            wake_.wait_until(lock, due);
        else
            wake_.wait(lock);
    }
    lock.unlock();
    if (config_.threadEnd)
        config_.threadEnd();
}
