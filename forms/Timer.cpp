// SPDX-License-Identifier: MIT
#include "forms/Timer.h"

#include "base/Seams.h"
#include "forms/Application.h"

namespace {
constexpr std::int64_t kMsNs = 1'000'000;
// How early the timer wakes for a precise tick: more than the event loop's usual lateness.
constexpr std::int64_t kEarlyNs = 4 * kMsNs;
} // namespace

TTimer::TTimer(QObject* owner) : QObject(owner) {
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, &TTimer::poll);
}

void TTimer::setEnabled(bool on) {
    if (on == enabled_)
        return;
    enabled_ = on;
    if (on) {
        startRun();
    } else {
        precise_ = false;
        wake_.stop();
    }
}

void TTimer::setInterval(int ms) {
    if (ms == interval_)
        return;
    interval_ = ms;
    if (enabled_)
        startRun();
}

void TTimer::setPreciseNext(bool on) {
    if (on == precise_)
        return;
    precise_ = on;
    if (enabled_)
        arm(monotonicNs());
}

void TTimer::startRun() {
    const std::int64_t now = monotonicNs();
    due_ = now + std::int64_t(interval_) * kMsNs;
    arm(now);
}

void TTimer::arm(std::int64_t now) {
    const std::int64_t wait = due_ - now;
    if (precise_ && wait > kEarlyNs) {
        wake_.start(int((wait - kEarlyNs) / kMsNs));
        return;
    }
    // Round up: waking early only costs one more short wait.
    wake_.start(int(wait <= 0 ? 0 : (wait + kMsNs - 1) / kMsNs));
}

void TTimer::poll() {
    if (!enabled_ || interval_ <= 0)
        return;
    std::int64_t now = monotonicNs();
    // Woken for a precise tick (at most a millisecond before the early time, as the wake-up is
    // rounded down to whole milliseconds).
    if (precise_ && now < due_ && due_ - now <= kEarlyNs + kMsNs) {
        sleepUntilNs(due_);
        now = monotonicNs();
    }
    if (now < due_) {
        arm(now);
        return;
    }
    precise_ = false;
    const std::int64_t step = std::int64_t(interval_) * kMsNs;
    due_ += step;
    if (due_ <= now) // held up for more than an interval: drop the missed ticks
        due_ = now + step;
    arm(now);
    // The handler may switch the timer off or restart it; the schedule above already stands.
    safeCall([this] { emit ticked(); });
}
