// SPDX-License-Identifier: MIT
#include "base/ScoreFormat.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace {

constexpr char kFormFeed = '\f';
constexpr char kLineFeed = '\n';

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The same ranges as the codec's IsSjisLeadByte; repeated here to keep this file free of Qt.
bool isLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::int32_t readScore(std::string_view token) {
    std::size_t i = 0;
    while (i < token.size() && isBlank(token[i]))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    // Accumulate the magnitude in 64 bits and hold it at the limit: never overflows.
    const std::int64_t limit =
        std::int64_t(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0);
    std::int64_t magnitude = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        magnitude = std::min(magnitude * 10 + (token[i] - '0'), limit);
    return std::int32_t(negative ? -magnitude : magnitude);
}

// A text as the file holds it: the writer puts one blank for an empty text.
std::string asWritten(const std::string& text) {
    return text.empty() ? std::string(" ") : text;
}

} // namespace

ScoreData parseScoreData(std::string_view bytes, ScoreData current) {
    if (const auto lf = bytes.find(kLineFeed); lf != std::string_view::npos)
        bytes = bytes.substr(0, lf + 1);

    std::array<std::string_view, 4> tokens;
    std::size_t count = 0;
    for (std::size_t pos = 0; count < tokens.size();) {
        pos = bytes.find_first_not_of(kFormFeed, pos);
        if (pos == std::string_view::npos)
            break;
        const std::size_t end = std::min(bytes.find(kFormFeed, pos), bytes.size());
        tokens[count++] = bytes.substr(pos, end - pos);
        pos = end;
    }

    // Missing tokens are empty views: a score of 0, an empty text.
    current.hiScore4 = readScore(tokens[0]);
    current.hiScore3 = readScore(tokens[1]);
    current.userName.assign(tokens[2]);
    current.userUrl.assign(tokens[3]);
    return current;
}

std::string serializeScoreData(const ScoreData& data) {
    std::string out;
    out += std::to_string(data.hiScore4) + kFormFeed;
    out += std::to_string(data.hiScore3) + kFormFeed;
    out += asWritten(data.userName) + kFormFeed;
    out += asWritten(data.userUrl) + kFormFeed;
    return out;
}

ScoreData mergeScoreData(const ScoreData& loaded, const ScoreData& mine, const ScoreData& theirs) {
    ScoreData merged = theirs;
    if (mine.hiScore4 != loaded.hiScore4)
        merged.hiScore4 = mine.hiScore4;
    if (mine.hiScore3 != loaded.hiScore3)
        merged.hiScore3 = mine.hiScore3;
    if (asWritten(mine.userName) != asWritten(loaded.userName))
        merged.userName = mine.userName;
    if (asWritten(mine.userUrl) != asWritten(loaded.userUrl))
        merged.userUrl = mine.userUrl;
    return merged;
}

std::string splitPathPart(std::string_view path, char selector) {
    if (selector != 'D' && selector != 'F')
        return std::string(path);
    std::size_t afterSeparator = 0; // 0: no separator
    for (std::size_t i = 0; i < path.size();) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (isLeadByte(byte) && i + 1 < path.size()) {
            i += 2; // a double-byte character, whatever its second byte
            continue;
        }
        if (byte == '\\' || byte == '/')
            afterSeparator = i + 1;
        ++i;
    }
    return std::string(selector == 'D' ? path.substr(0, afterSeparator)
                                       : path.substr(afterSeparator));
}
