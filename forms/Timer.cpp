// SPDX-License-Identifier: MIT
#include "forms/Timer.h"

#include "base/Seams.h"
#include "forms/Application.h"

namespace {
constexpr std::int64_t msNs = 1'000'000;
// How early the timer wakes for a precise tick: more than the event loop's usual lateness.
constexpr std::int64_t earlyNs = 4 * msNs;
} // namespace

TTimer::TTimer(QObject* owner) : QObject(owner) {
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, &TTimer::Poll);
}

void TTimer::SetEnabled(bool on) {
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

void TTimer::SetInterval(int ms) {
    if (ms == interval_)
        return;
    interval_ = ms;
    if (enabled_)
        startRun();
}

void TTimer::SetPreciseNext(bool on) {
    if (on == precise_)
        return;
    precise_ = on;
    if (enabled_)
        arm(MonotonicNs());
}

void TTimer::startRun() {
    const std::int64_t now = MonotonicNs();
    due_ = now + std::int64_t(interval_) * msNs;
    arm(now);
}

void TTimer::arm(std::int64_t now) {
    const std::int64_t wait = due_ - now;
    if (precise_ && wait > earlyNs) {
        wake_.start(int((wait - earlyNs) / msNs));
        return;
    }
    // Round up: waking early only costs one more short wait.
    wake_.start(int(wait <= 0 ? 0 : (wait + msNs - 1) / msNs));
}

void TTimer::Poll() {
    if (!enabled_ || interval_ <= 0)
        return;
    std::int64_t now = MonotonicNs();
    // Woken for a precise tick (at most a millisecond before the early time, as the wake-up is
    // rounded down to whole milliseconds).
    if (precise_ && now < due_ && due_ - now <= earlyNs + msNs) {
        SleepUntilNs(due_);
        now = MonotonicNs();
    }
    if (now < due_) {
        arm(now);
        return;
    }
    precise_ = false;
    const std::int64_t step = std::int64_t(interval_) * msNs;
    due_ += step;
    if (due_ <= now) // held up for more than an interval: drop the missed ticks
        due_ = now + step;
    arm(now);
    // The handler may switch the timer off or restart it; the schedule above already stands.
    SafeCall([this] { emit Ticked(); });
}
