// SPDX-License-Identifier: MIT
#pragma once
// The figures of a game as the main window shows them when it ends: what the results dialog
// displays and the registration records. A value, so that no dialog reads another window.

#include <cstdint>

struct GameSummary {
    double score = 0; // exact; the screen shows it rounded (StatusText.h)
    std::int32_t success = 0;
    std::int32_t failer = 0;
    double averageSpeed = 0; // answers a second, as the speed label shows it
    // The mode that the window's mode buttons show: 4, 3, or 0 when neither is checked.
    int mode = 4;
    bool oneMinute = true; // only one-minute games count for high scores and the ranking
};
