// SPDX-License-Identifier: MIT
#include "base/Interference.h"

#include <algorithm>
#include <cmath>

std::optional<double> median(std::vector<double> values) {
    if (values.empty())
        return std::nullopt;
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(half), values.end());
    const double upper = values[half];
    if (values.size() % 2 == 1)
        return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(half));
    return (lower + upper) / 2;
}

bool timedReaction(const AnswerRecord& answer) {
    return !answer.withinStep && std::isfinite(answer.intervalMs) &&
           answer.intervalMs >= kFastestReactionMs;
}

std::optional<double> interferenceMs(const std::vector<AnswerRecord>& answers) {
    std::vector<double> congruent, incongruent;
    for (const AnswerRecord& a : answers) {
        if (!a.correct || !timedReaction(a))
            continue;
        (a.congruent ? congruent : incongruent).push_back(a.intervalMs);
    }
    if (congruent.size() < std::size_t(kInterferenceMinimumAnswers) ||
        incongruent.size() < std::size_t(kInterferenceMinimumAnswers))
        return std::nullopt;
    return *median(std::move(incongruent)) - *median(std::move(congruent));
}
