// SPDX-License-Identifier: MIT
#pragma once
// What in a verified game's answers a person is unlikely to have given, for the host to look
// at: a flag is never a refusal. The thresholds and where they come from are in the README
// ("Flagged games").
//
// - Anticipations: an answer less than 100 ms after the question came was pressed before the
//   question could be seen and told apart (the floor of simple and choice reaction times);
//   flagged when more than a tenth of a game's answers are.
// - Answers within one step of the game's clock (16 ms): flagged when more than a few.
// - No interference: a game with enough right answers of both kinds in which incongruent
//   questions took no longer than congruent ones, which nearly every reader shows.

#include "base/AnswerRecord.h"

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

// Faster than this, an answer anticipated its question.
inline constexpr double kAnticipationMs = 100;
// The share of anticipations above which a game is flagged, and the fewest answers a share is
// taken of.
inline constexpr double kMostAnticipationShare = 0.10;
inline constexpr int kFewestAnswersForShare = 20;
// Answers within one step of the clock that a game may have before it is flagged.
inline constexpr int kMostWithinStep = 3;

enum class AnswerFlagKind : std::uint8_t { Anticipations, WithinStep, NoInterference, Unreadable };

struct AnswerFlag {
    AnswerFlagKind kind = AnswerFlagKind::Anticipations;
    std::string text; // what it is and its figure, for the host
};

// The flags of a game's answers as the game scored them; none for a game that shows nothing
// unlikely.
std::vector<AnswerFlag> answerFlags(const std::vector<AnswerRecord>& answers);
// The same for answers as a registration keeps them (the upload's bytes, compressed); none when
// none are kept, "unreadable" when they do not read as an upload.
std::vector<AnswerFlag> storedAnswerFlags(const QByteArray& compressed);
