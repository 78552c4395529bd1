// SPDX-License-Identifier: MIT
#include "server/PeriodicTask.h"

// Runs the task on its own thread with the mutex released, so the destructor can set the flag
// meanwhile.
PeriodicTask::PeriodicTask(std::chrono::milliseconds period, std::function<void()> task,
                           std::function<void()> end)
    : thread_([this, period, task = std::move(task), end = std::move(end)] {
          std::unique_lock lock(mutex_);
          while (!stopping_) {
              lock.unlock();
              task();
              lock.lock();
              wake_.wait_for(lock, period, [this] { return stopping_; });
          }
          lock.unlock();
          if (end)
              end();
      }) {}

PeriodicTask::~PeriodicTask() {
    {
        // Setting the flag under the mutex keeps the notification from slipping between the wait's
        // check and its sleep.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}
