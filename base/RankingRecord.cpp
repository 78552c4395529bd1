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
std::int32_t WrapSubtract(std::int32_t offset, std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) -
                                     static_cast<std::uint32_t>(value));
}

std::string CountField(const QString& label, const RecordKey& key) {
    return std::to_string(WrapSubtract(key.offset, ReadWholeNumber(label)));
}

std::string TimeField(const QTime& time) {
    if (!time.isValid())
        return "000000";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", time.hour(), time.minute(), time.second());
    return buffer;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A count field as BuildRecordText writes it: "-"?digits, no leading zero, no "-0".
bool ParseCountField(std::string_view field, std::int32_t& out) {
    const bool negative = !field.empty() && field.front() == '-';
    const std::string_view digits = negative ? field.substr(1) : field;
    if (digits.empty() || digits.size() > 10)
        return false;
    if (digits.front() == '0' && (digits.size() > 1 || negative))
        return false;
    std::int64_t value = 0;
    for (char c : digits) {
        if (!IsDigit(c))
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

bool ParseTimeField(std::string_view field, QTime& out) {
    if (field.size() != 6)
        return false;
    for (char c : field)
        if (!IsDigit(c))
            return false;
    auto two = [&](std::size_t at) { return (field[at] - '0') * 10 + (field[at + 1] - '0'); };
    const int h = two(0), m = two(2), s = two(4);
    if (h > 23 || m > 59 || s > 59)
        return false;
    out = QTime(h, m, s);
    return true;
}

} // namespace

std::string Scramble(std::string_view text, const RecordKey& key) {
    std::string out(text);
    for (char& c : out)
        if (c >= kFirst && c <= kLast)
            c = key.table[static_cast<std::size_t>(c - kFirst)];
    return out;
}

std::string Unscramble(std::string_view text, const RecordKey& key) {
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

std::string BuildRecordText(const QString& scoreLabel, const QString& speedLabel,
                            const QString& successLabel, const QString& failerLabel,
                            const QTime& time, const RecordKey& key) {
    const std::string plain = CountField(scoreLabel, key) + '/' + ToSjis(speedLabel) + '/' +
                              CountField(successLabel, key) + '/' + CountField(failerLabel, key) +
                              '/' + TimeField(time);
    return Scramble(plain, key);
}

DecodedRecord DecodeRecord(std::string_view scrambled, const RecordKey& key) {
    // A scrambled record holds no plain digit, "." or "/": such a text was never scrambled.
    if (scrambled.find_first_of("./0123456789") != std::string_view::npos)
        return {};
    const std::string plain = Unscramble(scrambled, key);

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
    if (!ParseCountField(fields[0], score) || !ParseCountField(fields[2], success) ||
        !ParseCountField(fields[3], failer) || !ParseTimeField(fields[4], record.Time))
        return {};
    record.Score = WrapSubtract(key.offset, score);
    record.Success = WrapSubtract(key.offset, success);
    record.Failer = WrapSubtract(key.offset, failer);
    record.Speed = std::string(fields[1]);
    record.Valid = true;
    return record;
}

std::string RankingUrlDefault() {
    return "http://" + RankingHost().toStdString() + "/soft/zmr/ranking.cgi";
}

std::string RecordUrlDefault() {
    return "http://" + RankingHost().toStdString() + "/soft/zmr/record.cgi";
}

std::string SiteUrlDefault() {
    return "http://" + RankingHost().toStdString() + "/?zmr";
}

SiteAddresses SiteAddressesDefault() {
    const std::string base = "http://" + RankingHost().toStdString();
    return {base + "/soft/zmr/ranking.cgi", base + "/soft/zmr/record.cgi", base + "/?zmr"};
}

QString BuildRankingHost() {
    return QString::fromLatin1(kHost.data(), kHost.size());
}

QString RankingHost() {
    return HostSetting(BuildRankingHost());
}
