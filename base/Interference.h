// SPDX-License-Identifier: MIT
#pragma once
// A game's colour-word interference: how much longer the player took to answer right when word
// and colour disagreed than when they agreed, the median interval of right incongruent answers
// minus that of right congruent ones. Answers within one step of the clock and answers under
// 150 ms are left out: no one reads a word and its colour that fast, so they were keys pressed
// ahead of the question, not answers to it.

#include "base/AnswerRecord.h"

#include <optional>
#include <vector>

// Answers faster than this are anticipations, not reactions.
constexpr double kFastestReactionMs = 150;
// The fewest right answers of each kind that give a median worth showing.
constexpr int kInterferenceMinimumAnswers = 5;

// The median of the values (sorted or not), the mean of the middle two for an even number;
// none for none.
std::optional<double> median(std::vector<double> values);
// Whether an answer's interval counts towards the interference.
bool timedReaction(const AnswerRecord& answer);
// The interference in milliseconds; empty when the game has fewer than five counted right
// answers of either kind.
std::optional<double> interferenceMs(const std::vector<AnswerRecord>& answers);
