// SPDX-License-Identifier: MIT
#pragma once
// The scores that a one-minute game of R right and W wrong answers can give, derived from the
// rules of scoring (GameModel::judge): an answer given t seconds after the previous one is
// worth 1/t, or exactly 1 when it comes within one step s of the clock (16 ms, so 1/t is at most
// 1/s = 62.5); a wrong one costs five times that; the intervals of a game's answers add up to
// at most its length L (60 s).
//
// Highest: a right answer is worth at most 1/s. W wrong answers cost least when k of them come
// within a step (5 each, taking no time) and the others share L evenly (5/t is convex, so even
// shares cost least): 5k + 5(W - k)^2 / L, smallest at W - k = L/2 seconds' worth, that is
//     cost(W) = 5 W^2 / L        when W <= L/2 (every wrong answer gets L/W seconds)
//     cost(W) = 5 W - 5 L / 4    when W >  L/2 (L/2 of them get 2 s each, the rest a step)
//     highest = R / s - cost(W)
// Lowest, the same turned round: a wrong answer costs at most 5/s = 312.5, and R right answers
// are worth least as k within a step (1 each) and R - k sharing L evenly:
//     worth(R) = R^2 / L         when R <= L/2
//     worth(R) = R - L / 4       when R >  L/2
//     lowest  = worth(R) - 5 W / s
// Both give the answers on the other side all of L, which only widens the range: no game that
// can be played falls outside it. 100 wrong answers cost at least 425 points; 597 right ones are
// worth at least 582.

#include <cstdint>

struct ScoreRange {
    double lowest = 0;
    double highest = 0;
};

constexpr double kGameSeconds = 60;

ScoreRange possibleScores(std::int64_t right, std::int64_t wrong, double seconds = kGameSeconds);
// Whether a record's score, the game's score rounded to a whole number, can come from a game of
// these answers: some score in the range rounds to it.
bool possibleShownScore(std::int64_t shown, std::int64_t right, std::int64_t wrong);
