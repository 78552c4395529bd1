// SPDX-License-Identifier: MIT
#pragma once
// The two secrets of the score record: the offset its numbers are subtracted from and the
// letters that stand for ".", "/" and the digits. The game uses the build's settings; the
// ranking server may be given another key at run time, so the key travels as a value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct RecordKey {
    // A positive 32-bit number.
    std::int32_t offset = 0;
    // Twelve distinct letters "A".."Z" standing for ".", "/", "0", "1" .. "9", in that order.
    std::string table;

    // The build's settings (CMake: ZANMIRA_RECORD_OFFSET, ZANMIRA_SCRAMBLE_TABLE).
    static const RecordKey& build();
    // A key from outside (a server's settings); nothing when the values are unusable.
    static std::optional<RecordKey> make(std::int64_t offset, std::string_view table);
};

// The build's settings, one by one.
std::int32_t recordOffset();
std::string_view scrambleTable();
