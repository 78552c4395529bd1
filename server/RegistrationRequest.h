// SPDX-License-Identifier: MIT
#pragma once
// The registration as the site receives it: the game's request address after a browser has
// percent-encoded what it had to, read back into a score record, a mode, a name and a URL, and
// checked against what an honest one-minute game can send.

#include "base/RankingRecord.h"
#include "base/RecordKey.h"

#include <cstdint>
#include <string>
#include <string_view>

// Why a registration was refused; None when it was accepted.
enum class RegistrationProblem : std::uint8_t {
    None,
    Fields,        // fewer than four fields
    Record,        // the score record does not decode with the site's key
    Mode,          // not "3" or "4"
    Counts,        // a negative count
    Speed,         // the average speed does not follow from the counts
    Score,         // more points than the answers can give
    Name,          // not 1 to 15 of A-Z a-z 0-9 % -
    UrlEncoding,   // the URL is neither UTF-8 nor code page 932
    UrlCharacters, // the URL holds control characters
    UrlLength,     // the URL is longer than the game lets a player type
};

struct TRegistration {
    int mode = 0;
    std::string record; // the scrambled record as sent: with name and mode it identifies it
    TDecodedRecord decoded;
    std::string name; // as sent: the name's characters are never percent-encoded
    std::string url;  // UTF-8
};

struct TRegistrationResult {
    RegistrationProblem problem = RegistrationProblem::None;
    TRegistration registration; // complete when problem is None
};

// The longest name and URL the game lets a player enter (the URL in Shift_JIS bytes).
constexpr std::size_t kMaxNameLength = 15;
constexpr std::size_t kMaxUrlBytes = 100;
// How many answers may fall between the clock tick that last writes the average speed and the
// end of the game, a quarter of a second later (keys held down repeat up to about 30 times a
// second, and a busy machine may deliver the last tick a little late).
constexpr int kLastTickAnswers = 10;
// The most points one correct answer is worth at a human pace (an answer every 0.1 s).
constexpr int kMaxPointsPerAnswer = 10;

// Reads the query of a registration address (what follows "?", as the browser sent it).
TRegistrationResult DecodeRegistration(std::string_view query,
                                       const RecordKey& key = RecordKey::Build());

// A sentence for the player, in Japanese, that says what was wrong.
const char* ProblemText(RegistrationProblem problem);

// Every "%" followed by two hexadecimal digits becomes the byte they give; everything else,
// a lone "%" included, stays as it is.
std::string PercentDecode(std::string_view text);
// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view bytes);
// The bytes as UTF-8 text: as they are when they are UTF-8, else read as code page 932. False
// when they are neither.
bool TextFromBrowser(std::string_view bytes, std::string& utf8);
// The length of a UTF-8 text as the game counts it: in code page 932 bytes where every
// character has a code page 932 form, else in UTF-8 bytes.
std::size_t GameByteLength(std::string_view utf8);
// True when the speed text is what the game's average-speed label shows for a one-minute game
// with these counts when the player registers.
bool HonestSpeed(std::string_view speed, std::int64_t answers);
