// SPDX-License-Identifier: MIT
#include "base/RecordKey.h"

#include <limits>

#if !defined(ZANMIRA_RECORD_OFFSET) || !defined(ZANMIRA_SCRAMBLE_TABLE)
#error "base/CMakeLists.txt defines the record settings for this file"
#endif

namespace {

constexpr bool usableTable(std::string_view table) {
    if (table.size() != 12)
        return false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] < 'A' || table[i] > 'Z')
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (table[j] == table[i])
                return false;
    }
    return true;
}

constexpr bool usableOffset(std::int64_t offset) {
    return offset > 0 && offset <= std::numeric_limits<std::int32_t>::max();
}

static_assert(usableOffset(ZANMIRA_RECORD_OFFSET),
              "the record offset must be a positive 32-bit number");
static_assert(usableTable(ZANMIRA_SCRAMBLE_TABLE),
              "the scramble table must be twelve distinct letters A-Z");

} // namespace

const RecordKey& RecordKey::build() {
    static const RecordKey key{static_cast<std::int32_t>(ZANMIRA_RECORD_OFFSET),
                               ZANMIRA_SCRAMBLE_TABLE};
    return key;
}

std::optional<RecordKey> RecordKey::make(std::int64_t offset, std::string_view table) {
    if (!usableOffset(offset) || !usableTable(table))
        return std::nullopt;
    return RecordKey{static_cast<std::int32_t>(offset), std::string(table)};
}

std::int32_t recordOffset() {
    return RecordKey::build().offset;
}

std::string_view scrambleTable() {
    return RecordKey::build().table;
}
