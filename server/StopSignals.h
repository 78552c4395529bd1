// SPDX-License-Identifier: MIT
#pragma once
// SIGTERM and SIGINT, taken by one thread of the program's: blocked from the making of this
// object on in the thread that makes it, and so in every thread started after it (those of the
// libraries included).

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

class StopSignals {
public:
    StopSignals();
    // Finishes.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Runs `stop` on a thread of its own at the first of them, unless Finish came before.
    void watch(std::function<void()> stop);
    // No stop from now on: wakes the watching thread if no signal came, and waits for it.
    void finish();

private:
    sigset_t signals_{};
    std::atomic<bool> finished_{false};
    std::thread watcher_;
};
