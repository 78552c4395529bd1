// SPDX-License-Identifier: MIT
#include "server/StopSignals.h"

#include <pthread.h>

// Blocks both signals for the watcher's sigwait to take; finish ends that wait with a SIGTERM.
StopSignals::StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

StopSignals::~StopSignals() {
    finish();
}

void StopSignals::watch(std::function<void()> stop) {
    watcher_ = std::thread([this, stop = std::move(stop)] {
        int signal = 0;
        sigwait(&signals_, &signal);
        if (!finished_)
            stop();
    });
}

void StopSignals::finish() {
    // Set before the signal goes out, so the woken watcher skips the callback.
    finished_ = true;
    // Not watched, or already joined by an earlier finish.
    if (!watcher_.joinable())
        return;
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
}
