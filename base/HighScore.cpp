// SPDX-License-Identifier: MIT
#include "base/HighScore.h"

#include "base/StatusText.h"

#include <algorithm>

std::optional<HighScoreChange> highScoreAfterGame(const GameSummary& game,
                                                  const ScoreData& scores) {
    if (!game.oneMinute || (game.mode != 4 && game.mode != 3))
        return std::nullopt;
    const std::int32_t before = game.mode == 4 ? scores.hiScore4 : scores.hiScore3;
    // The score as displayed, already rounded to a whole number, is what counts.
    return HighScoreChange{game.mode, before, std::max(before, shownScore(game.score))};
}

void applyHighScore(const HighScoreChange& change, ScoreData& scores) {
    if (change.mode == 4)
        scores.hiScore4 = change.after;
    else if (change.mode == 3)
        scores.hiScore3 = change.after;
}
