// SPDX-License-Identifier: MIT
#pragma once
// How the game's figures read on screen. The main window's status labels and the results
// dialog show them through these functions, and the ranking record carries the score as shown,
// so every place agrees on the same text and the same rounded number.

#include <QString>
#include <cstdint>

// The score, rounded to a whole number: "%3.0f".
QString scoreText(double score);
// The score as the player sees it: ScoreText read back as a whole number.
std::int32_t shownScore(double score);
// Answers a second: "%3.2f".
QString speedText(double answersPerSecond);
// The share of right answers in whole percent, truncated, or "---%" before the first answer.
QString hitRateText(std::int32_t success, std::int32_t failer);

// A text read as a signed whole number, the way a 32-bit strtol reads it: leading blanks, an
// optional sign, decimal digits up to the first other character. No digits give 0, and a
// number beyond the 32-bit range gives the nearest limit.
std::int32_t readWholeNumber(const QString& text);
