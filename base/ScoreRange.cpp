// SPDX-License-Identifier: MIT
#include "base/ScoreRange.h"

#include "base/GameModel.h"

namespace {

constexpr double kStepSeconds = double(GameModel::kClockStepNs) / 1e9;

// The least that `wrong` answers within `seconds` cost.
double leastCost(double wrong, double seconds) {
    return wrong <= seconds / 2 ? 5 * wrong * wrong / seconds : 5 * wrong - 5 * seconds / 4;
}

// The least that `right` answers within `seconds` are worth.
double leastWorth(double right, double seconds) {
    return right <= seconds / 2 ? right * right / seconds : right - seconds / 4;
}

} // namespace

ScoreRange possibleScores(std::int64_t right, std::int64_t wrong, double seconds) {
    const double r = double(right), w = double(wrong);
    return {leastWorth(r, seconds) - 5 * w / kStepSeconds,
            r / kStepSeconds - leastCost(w, seconds)};
}

bool possibleShownScore(std::int64_t shown, std::int64_t right, std::int64_t wrong) {
    const ScoreRange range = possibleScores(right, wrong);
    return range.lowest <= double(shown) + 0.5 && range.highest >= double(shown) - 0.5;
}
