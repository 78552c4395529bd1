// SPDX-License-Identifier: MIT
#pragma once
// The attract cycle that runs between games on the main window's timer: the start banner blinks
// five times, then the information picture and the pointer to the rules take turns five times,
// then the pointer stays for a longer pause, and the cycle starts again.

class QWidget;
class TTimer;

class AttractCycle {
public:
    AttractCycle(TTimer& timer, QWidget& startBanner, QWidget& hint, QWidget& rulesPointer)
        : timer_(timer), startBanner_(startBanner), hint_(hint), rulesPointer_(rulesPointer) {}

    // One tick of the timer: the next step of the cycle.
    void tick();
    // The blinks and swaps in the current pass.
    int count() const { return count_; }

private:
    TTimer& timer_;
    QWidget& startBanner_;
    QWidget& hint_;
    QWidget& rulesPointer_;
    int count_ = 0;
};
