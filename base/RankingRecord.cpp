// SPDX-License-Identifier: MIT
#include "base/RankingRecord.h"

#include "base/HostSetting.h"
#include "base/Sjis.h"
#include "base/StatusText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <vector>

#if !defined(ZANMIRA_HOST)
#error "base/CMakeLists.txt defines the host for this file"
#endif

namespace {

constexpr std::string_view kHost = ZANMIRA_HOST;

// ".", "/" and "0".."9" are neighbours in ASCII (0x2E..0x39): the table is indexed from ".".
constexpr char kFirst = '.';
constexpr char kLast = '9';
static_assert(kLast - kFirst + 1 == 12);

constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// offset - value in 32-bit two's complement, without signed overflow.
std::int32_t wrapSubtract(std::int32_t offset, std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) -
                                     static_cast<std::uint32_t>(value));
}

std::string countField(const QString& label, const RecordKey& key) {
    return std::to_string(wrapSubtract(key.offset, readWholeNumber(label)));
}

std::string timeField(const QTime& time) {
    if (!time.isValid())
        return "000000";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", time.hour(), time.minute(), time.second());
    return buffer;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A count field as BuildRecordText writes it: "-"?digits, no leading zero, no "-0".
bool parseCountField(std::string_view field, std::int32_t& out) {
    const bool negative = !field.empty() && field.front() == '-';
    const std::string_view digits = negative ? field.substr(1) : field;
    if (digits.empty() || digits.size() > 10)
        return false;
    if (digits.front() == '0' && (digits.size() > 1 || negative))
        return false;
    std::int64_t value = 0;
    for (char c : digits) {
        if (!isDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (value < kInt32Min || value > kInt32Max)
        return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

bool parseTimeField(std::string_view field, QTime& out) {
    if (field.size() != 6)
        return false;
    for (char c : field)
        if (!isDigit(c))
            return false;
    auto two = [&](std::size_t at) { return (field[at] - '0') * 10 + (field[at + 1] - '0'); };
    const int h = two(0), m = two(2), s = two(4);
    if (h > 23 || m > 59 || s > 59)
        return false;
    out = QTime(h, m, s);
    return true;
}

} // namespace

std::string scramble(std::string_view text, const RecordKey& key) {
    std::string out(text);
    for (char& c : out)
        if (c >= kFirst && c <= kLast)
            c = key.table[static_cast<std::size_t>(c - kFirst)];
    return out;
}

std::string unscramble(std::string_view text, const RecordKey& key) {
    std::array<char, 256> map;
    for (std::size_t b = 0; b < map.size(); ++b)
        map[b] = static_cast<char>(b);
    for (std::size_t i = 0; i < key.table.size(); ++i)
        map[static_cast<unsigned char>(key.table[i])] = static_cast<char>(kFirst + i);
    std::string out(text);
    for (char& c : out)
        c = map[static_cast<unsigned char>(c)];
    return out;
}

std::string buildRecordText(const QString& scoreLabel, const QString& speedLabel,
                            const QString& successLabel, const QString& failerLabel,
                            const QTime& time, const RecordKey& key) {
    const std::string plain = countField(scoreLabel, key) + '/' + toSjis(speedLabel) + '/' +
                              countField(successLabel, key) + '/' + countField(failerLabel, key) +
                              '/' + timeField(time);
    return scramble(plain, key);
}

DecodedRecord decodeRecord(std::string_view scrambled, const RecordKey& key) {
    // A scrambled record holds no plain digit, "." or "/": such a text was never scrambled.
    if (scrambled.find_first_of("./0123456789") != std::string_view::npos)
        return {};
    const std::string plain = unscramble(scrambled, key);

    std::vector<std::string_view> fields;
    std::string_view rest = plain;
    for (;;) {
        const std::size_t slash = rest.find('/');
        fields.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    if (fields.size() != 5)
        return {};

    DecodedRecord record;
    std::int32_t score = 0, success = 0, failer = 0;
    if (!parseCountField(fields[0], score) || !parseCountField(fields[2], success) ||
        !parseCountField(fields[3], failer) || !parseTimeField(fields[4], record.time))
        return {};
    record.score = wrapSubtract(key.offset, score);
    record.success = wrapSubtract(key.offset, success);
    record.failer = wrapSubtract(key.offset, failer);
    record.speed = std::string(fields[1]);
    record.valid = true;
    return record;
}

std::string rankingUrlDefault() {
    return "http://" + rankingHost().toStdString() + "/soft/zmr/ranking.cgi";
}

std::string recordUrlDefault() {
    return "http://" + rankingHost().toStdString() + "/soft/zmr/record.cgi";
}

std::string siteUrlDefault() {
    return "http://" + rankingHost().toStdString() + "/?zmr";
}

SiteAddresses siteAddressesDefault() {
    const std::string base = "http://" + rankingHost().toStdString();
    return {base + "/soft/zmr/ranking.cgi", base + "/soft/zmr/record.cgi", base + "/?zmr"};
}

QString buildRankingHost() {
    return QString::fromLatin1(kHost.data(), kHost.size());
}

QString rankingHost() {
    return hostSetting(buildRankingHost());
}
