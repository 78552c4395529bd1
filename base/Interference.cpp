// SPDX-License-Identifier: MIT
#include "base/Interference.h"

#include <algorithm>
#include <cmath>

namespace {

double median(std::vector<double>& values) {
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2)
        return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(middle));
    return (lower + upper) / 2;
}

} // namespace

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
    return median(incongruent) - median(congruent);
}
