// SPDX-License-Identifier: MIT
#pragma once
// The high scores' rule: a finished one-minute game of four or three colours raises the high
// score of its mode when its score as the player sees it (rounded to a whole number,
// StatusText.h) is above it. Games of other lengths, and a game with neither mode chosen, leave
// the high scores alone.

#include "base/GameFigures.h"
#include "base/ScoreFormat.h"

#include <cstdint>
#include <optional>

// What a game does to the high score of its mode.
struct HighScoreChange {
    int mode = 4;            // 4 or 3
    std::int32_t before = 0; // the mode's high score before the game
    std::int32_t after = 0;  // and after it: the game's shown score when above `before`
    bool raised() const { return after != before; }

    bool operator==(const HighScoreChange&) const = default;
};

// The change a game's figures make to the high scores; nothing when the game does not count.
std::optional<HighScoreChange> highScoreAfterGame(const GameSummary& game, const ScoreData& scores);

// The high scores with the change made.
void applyHighScore(const HighScoreChange& change, ScoreData& scores);
