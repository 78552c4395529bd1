// SPDX-License-Identifier: MIT
#pragma once
// The figures of one game's answers: for questions whose word and colour agree and for those
// where they differ, how many there were, how long the answers took and how many were wrong,
// and the difference of the two typical times (the interference). No widgets: the window, the
// history and the tests all take them from here.
//
// Which answers count:
// - Counts and error rates take every answer.
// - Times take the correct answers only: a wrong answer is another kind of response and its
//   time says little about how long reading the colour took.
// - An answer given within one step of the clock has no measured time (its interval reads as
//   zero): it counts as an answer, right or wrong, but never as a time. So does any interval
//   that is not a positive number.

#include "base/AnswerRecord.h"
#include "base/Interference.h" // median

#include <QString>
#include <optional>
#include <span>
#include <vector>

// The figures of one kind of question.
struct ConditionFigures {
    int count = 0;                   // answers given
    int wrong = 0;                   // of them wrong
    int timed = 0;                   // correct answers with a measured time
    std::optional<double> meanMs;    // of the timed answers; none when there are none
    std::optional<double> medianMs;  // likewise; the mean of the middle two for an even number
    std::optional<double> errorRate; // wrong / count, 0 to 1; none without answers
};

struct GameFigures {
    ConditionFigures congruent;   // word and colour agree
    ConditionFigures incongruent; // they differ
    // Incongruent median minus congruent median; none unless both have timed answers.
    std::optional<double> interferenceMs;
};

// Whether an answer's interval is one of the times the figures take (see above).
bool isTimed(const AnswerRecord& answer);

GameFigures computeFigures(std::span<const AnswerRecord> answers);

// One sentence for the player on what the interference was, in whole milliseconds, or why it
// could not be measured.
QString interferenceLine(const GameFigures& figures);

// The two distributions of timed answers side by side: bins of equal width from `startMs`, and
// for each bin the share (0 to 1) of each kind's timed answers that fall in it.
struct Histogram {
    double startMs = 0;
    double binMs = 0;
    std::vector<double> congruent;
    std::vector<double> incongruent;
};

// Bins of a round width (50, 100, 200, 250 or 500 ms and their multiples of ten) chosen so that
// the range of timed answers spans at most `maxBins` of them. Empty without timed answers.
Histogram makeHistogram(std::span<const AnswerRecord> answers, int maxBins = 20);
