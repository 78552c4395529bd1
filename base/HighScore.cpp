// SPDX-License-Identifier: MIT
#include "base/HighScore.h"

#include "base/StatusText.h"

#include <algorithm>

std::optional<HighScoreChange> HighScoreAfterGame(const GameSummary& game,
                                                  const ScoreData& scores) {
    if (!game.oneMinute || (game.mode != 4 && game.mode != 3))
        return std::nullopt;
    const std::int32_t before = game.mode == 4 ? scores.HiScore4 : scores.HiScore3;
    // The score as displayed, already rounded to a whole number, is what counts.
    return HighScoreChange{game.mode, before, std::max(before, ShownScore(game.score))};
}

void ApplyHighScore(const HighScoreChange& change, ScoreData& scores) {
    if (change.mode == 4)
        scores.HiScore4 = change.after;
    else if (change.mode == 3)
        scores.HiScore3 = change.after;
}
