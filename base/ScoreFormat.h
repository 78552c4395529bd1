// SPDX-License-Identifier: MIT
#pragma once
// The bytes of the high-score file ZMR.dat, and the path splitter for Shift_JIS paths.
// Nothing here needs Qt, so the fuzzer builds these functions on their own.
//
// The file holds four fields, each followed by one form feed (0x0C): HiScore4 and HiScore3 in
// decimal, then UserName and UserUrl byte for byte, an empty text written as one blank.
//
// Reading takes the bytes up to and including the first line feed (the writer never writes
// one; a hand-edited file with a trailing newline loads as it always did), with no limit on
// the line's length: the writer writes long fields in full, so a reload keeps every byte.
// Form feeds before the first token are skipped, a run of them is one separator, and only the
// first four tokens count.
// - A score reads like the C library's strtol: leading white space, an optional sign, then
//   digits up to the first non-digit; no digits reads as 0. A score longer than the five
//   characters a game can reach is read whole, clamped to the 32-bit range.
// - Texts are taken untrimmed, of any length, NUL bytes included.
// - Tokens the file lacks load as 0 for a score and as an empty text: a record cut short never
//   mixes old and new values.

#include <cstdint>
#include <string>
#include <string_view>

struct ScoreData {
    std::int32_t hiScore4 = 0;
    std::int32_t hiScore3 = 0;
    std::string userName; // Shift_JIS bytes
    std::string userUrl;  // Shift_JIS bytes

    bool operator==(const ScoreData&) const = default;
};

// The record the file's bytes hold. Every field of the result comes from the bytes (see above),
// so `current`, the record being loaded into, is replaced as a whole.
ScoreData parseScoreData(std::string_view bytes, ScoreData current);

// The file's bytes for a record, exactly as described above and nothing else.
std::string serializeScoreData(const ScoreData& data);

// What to write back when this run loaded `loaded`, holds `mine` now, and finds `theirs` in the
// file (another copy of the game may have saved since): field by field, this run's value where
// the run changed the field since it loaded it, the file's value where it did not. A text counts
// as changed when its bytes in the file would change (an empty text is written as one blank, so
// "" and " " are the same text there).
ScoreData mergeScoreData(const ScoreData& loaded, const ScoreData& mine, const ScoreData& theirs);

// A part of a Shift_JIS path, split at its last separator: a backslash that is a character of
// its own (not the second byte of a double-byte character such as 表, 95 5C) or a slash.
// 'D': up to and including the separator ("" when there is none); 'F': what follows it (the
// whole path when there is none). Any other selector returns the path unchanged.
std::string splitPathPart(std::string_view path, char selector);
