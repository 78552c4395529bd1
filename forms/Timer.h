// SPDX-License-Identifier: MIT
#pragma once
// A timer with the classic semantics: switching it on while on, or giving it the interval it
// already has, leaves it undisturbed; otherwise a new full interval starts.
//
// Tick n of a run is due n intervals after the run started, on the monotonic clock, so the
// ticks do not drift. A tick that comes late does not move the ones after it; when the program
// was held up for longer than a whole interval the missed ticks are dropped, not fired in a
// burst, and the schedule goes on from the late tick.
//
// A tick marked precise (the one that ends a game) is not left to the event loop's timer, which
// wakes in whole milliseconds and a little late: the timer wakes a few milliseconds early and
// sleeps the rest precisely, holding up the event loop for that short while.

#include <QObject>
#include <QTimer>
#include <cstdint>

class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* owner = nullptr);

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    int interval() const { return interval_; }
    void setInterval(int ms);

    // Makes the next tick precise; every tick clears it again.
    void setPreciseNext(bool on);
    bool preciseNext() const { return precise_; }

    // When the next tick is due, on the monotonic clock (meaningful while enabled).
    std::int64_t nextDueNs() const { return due_; }
    // Fires the tick if it is due by now, and arms the wake-up for the next one. The timer
    // calls this itself; tests call it after moving a stand-in clock.
    void poll();

signals:
    // A tick; an exception that escapes a receiver is shown by the application object.
    void ticked();

private:
    void startRun();
    void arm(std::int64_t now);

    QTimer wake_;
    bool enabled_ = false;
    bool precise_ = false;
    int interval_ = 1000;
    std::int64_t due_ = 0;
};
