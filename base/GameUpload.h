// SPDX-License-Identifier: MIT
#pragma once
// A one-minute game's answers as the game sends them to the ranking site, so that the site can
// replay them before it believes the record. Version 1 of the bytes, all numbers unsigned
// LEB128 varints (7 bits a byte, low bits first, at most 10 bytes, no needless zero bytes):
//
//     "ZMRA"                 4 bytes, the format's mark
//     version                1 byte, 1
//     mode                   1 byte, 3 or 4: the words and colours in play
//     record length, record  1 byte (1 .. 64), then the scrambled record the registration sends
//     ticket length, ticket  1 byte (0 .. 200), then the token the site dealt (none: 0)
//     answers                varint, 0 .. 600
//     each answer:
//       question and key     1 byte: bits 0-1 the word, bits 2-3 the colour, bit 4 the key
//                            (0 Enter, 1 Space), bits 5-7 zero
//       interval             varint: nanoseconds since the previous answer (or the start), as
//                            the game's monotonic clock read them, at most an hour
//       ticks                varint: the clock's ticks gone by since the previous answer
//
// Nothing may follow the last answer. A game of 600 answers takes under 5 KiB.

#include "base/AnswerRecord.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr std::uint8_t kUploadVersion = 1;
constexpr std::size_t kMaxUploadAnswers = 600;
constexpr std::size_t kMaxUploadRecord = 64;
constexpr std::size_t kMaxUploadTicket = 200;
constexpr std::int64_t kMaxUploadIntervalNs = 3'600'000'000'000;
// The longest upload that can be valid: the head, then 600 answers of an hour (six bytes of
// interval) whose ticks take one byte each, but for the one of 128 ticks or more.
constexpr std::size_t kMaxUploadBytes = 4 + 1 + 1 + 1 + kMaxUploadRecord + 1 + kMaxUploadTicket +
                                        2 + kMaxUploadAnswers * (1 + 6 + 1) + 1;

struct UploadedAnswer {
    int word = 0;
    int colour = 0;
    AnswerKey key = AnswerKey::Enter;
    std::int64_t intervalNs = 0;
    int ticks = 0; // since the previous answer
};

struct GameUpload {
    int mode = 4;
    std::string record; // the scrambled record, as the registration carries it
    std::string ticket; // the site's token; empty when the game had none
    std::vector<UploadedAnswer> answers;
};

// Why bytes are no upload; None when they are one.
enum class UploadProblem : std::uint8_t {
    None,
    Size,     // longer than any valid upload
    Mark,     // not "ZMRA"
    Version,  // a version this build does not read
    Mode,     // not 3 or 4
    Record,   // empty, too long, or not printable ASCII
    Ticket,   // too long, or not printable ASCII
    Count,    // more than 600 answers
    Answer,   // a byte of question and key with bits that mean nothing
    Interval, // negative or longer than an hour
    Ticks,    // the ticks run past the end of a one-minute game
    Truncated,
    Trailing, // bytes after the last answer
};

// The bytes of an upload (answers beyond 600 are written too, for tests to see them refused).
QByteArray encodeUpload(const GameUpload& upload);
// Reads the bytes strictly: anything that encodeUpload could not have written is refused.
std::optional<GameUpload> decodeUpload(std::string_view bytes, UploadProblem* problem = nullptr);
// The upload of a game as the model recorded it.
GameUpload uploadOf(const GameResult& game, std::string record, std::string ticket = {});
// A short English word for the problem, for metrics and logs ("mark", "truncated", ...).
const char* uploadProblemName(UploadProblem problem);
