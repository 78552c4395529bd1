// SPDX-License-Identifier: MIT
#pragma once
// A task run on a thread of its own at once and then every `period`, until the object goes.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class PeriodicTask {
public:
    // `end` runs on the task's thread once it is done (to close what the task opened there).
    PeriodicTask(std::chrono::milliseconds period, std::function<void()> task,
                 std::function<void()> end = {});
    // Waits for a run under way to finish.
    ~PeriodicTask();
    PeriodicTask(const PeriodicTask&) = delete;
    PeriodicTask& operator=(const PeriodicTask&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};
