// SPDX-License-Identifier: MIT
#pragma once
// An uploaded game played again through the game's own scoring (GameModel::judge), and the
// record it makes compared with the record a registration carries: the ranking site believes
// a record only when the answers behind it give exactly that record.

#include "base/AnswerRecord.h"
#include "base/GameUpload.h"
#include "base/RankingRecord.h"

#include <cstdint>
#include <string>

// The answers' intervals may add up to the game's length and this much more: the clock's last
// tick comes late on a busy machine.
constexpr std::int64_t kReplayLatenessNs = 2'000'000'000;

struct ReplayedGame {
    GameResult game;             // every answer scored as the game scored it
    std::int32_t shownScore = 0; // the score as its label shows it
    std::string speedText;       // the average-speed label when the registration dialog opens
};

// Why a replayed game is not the record's; None when it is.
enum class ReplayProblem : std::uint8_t {
    None,
    Question, // a word or colour the game's mode does not have
    Length,   // the answers take longer than a one-minute game
    Counts,   // other right or wrong counts than the record's
    Score,    // another score than the record's
    Speed,    // another average speed than the record's
    Seed,     // the questions are not the ones the dealt seed gives
};

// Scores the upload's answers in order, as the game did when they were given.
ReplayedGame replayUpload(const GameUpload& upload);
// What keeps the replayed game from being the record's.
ReplayProblem compareWithRecord(const GameUpload& upload, const ReplayedGame& replayed,
                                const DecodedRecord& record);
// True when the upload's questions are, in order, the ones `seed` deals in its mode.
bool questionsFollowSeed(const GameUpload& upload, std::uint32_t seed);
// A short English word for the problem, for metrics and logs.
const char* replayProblemName(ReplayProblem problem);
