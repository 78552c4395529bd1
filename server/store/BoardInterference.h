// SPDX-License-Identifier: MIT
#pragma once
// The names whose row on a mode's all-time board is a verified game, counted by the game's
// interference (board_interference): kept up wherever such a row moves to another registration,
// so that where an interference stands is a sum over the counts.

#include <cstdint>

class StoreConnection;

// The interferences counted apart, in whole milliseconds; beyond them, at the nearest.
inline constexpr int kInterferenceCountedMs = 10000;

// The whole milliseconds an interference is counted under.
int interferenceBucket(double ms);
// A name's row on the all-time board of `mode` moved from the registration `from` to `to` (0:
// none): the count of the one's interference goes down, of the other's up, each only when it is
// a verified game's with its interference known.
void moveInterference(StoreConnection& c, int mode, std::int64_t from, std::int64_t to);
