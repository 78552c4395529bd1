// SPDX-License-Identifier: MIT
#include "game/AttractCycle.h"

#include "forms/Timer.h"

#include <QWidget>

void AttractCycle::tick() {
    timer_.setInterval(250);
    if (count_ < 5) {
        // The start banner blinks.
        if (!startBanner_.isHidden()) {
            startBanner_.hide();
        } else {
            startBanner_.show();
            ++count_;
        }
    } else if (!hint_.isHidden()) {
        // The information icon and the pointer to the rules take turns.
        hint_.hide();
        rulesPointer_.show();
    } else {
        hint_.show();
        rulesPointer_.hide();
        ++count_;
    }
    if (count_ >= 10) {
        timer_.setInterval(2500);
        count_ = 0;
        rulesPointer_.show();
    }
}
