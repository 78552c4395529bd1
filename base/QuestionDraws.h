// SPDX-License-Identifier: MIT
#pragma once
// The questions that a seed deals, drawn as the game draws them: the word first, then the
// colour, each the generator's next number (31 bits) modulo the mode's words. The ranking site
// deals a seed to the game and checks a game's questions against it with this.

#include "base/GameModel.h"

#include <cstdint>
#include <random>

// A draw of the generator, kept to 31 bits, as an index below `n` (0 when n is not positive).
int drawBelow(std::uint32_t draw, int n);

class QuestionDraws {
public:
    explicit QuestionDraws(std::uint32_t seed) : generator_(seed) {}
    // The next question of a game of `gameKind` words and colours.
    Question next(int gameKind);

private:
    std::mt19937 generator_;
};
