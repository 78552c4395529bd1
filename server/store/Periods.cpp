// SPDX-License-Identifier: MIT
#include "server/store/Periods.h"

#include <limits>
#include <string>

#include <cstdio>

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

struct CivilDate {
    std::int64_t year;
    int month, day;
};

// The proleptic Gregorian date of a day number (days since 1970-01-01).
CivilDate civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

} // namespace

std::int64_t siteDay(std::int64_t unixSeconds) {
    return floorDiv(unixSeconds + kSiteUtcOffsetSeconds, 86400);
}

BoardKey boardAt(Period period, std::int64_t unixSeconds) {
    const std::int64_t day = siteDay(unixSeconds);
    switch (period) {
    case Period::Today:
        return {period, day};
    case Period::Week:
        // 1970-01-01 was a Thursday: Monday is three days on from it.
        return {period, day - (((day + 3) % 7) + 7) % 7};
    case Period::All:
        break;
    }
    return {Period::All, 0};
}

BoardSpan spanOf(BoardKey board) {
    const std::int64_t from = board.start * 86400 - kSiteUtcOffsetSeconds;
    switch (board.period) {
    case Period::Today:
        return {from, from + 86400};
    case Period::Week:
        return {from, from + 7 * 86400};
    case Period::All:
        break;
    }
    return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
}

std::int64_t nextSiteDay(std::int64_t unixSeconds) {
    return (siteDay(unixSeconds) + 1) * 86400 - kSiteUtcOffsetSeconds;
}

std::string siteDateTime(std::int64_t unixSeconds) {
    const std::int64_t local = unixSeconds + kSiteUtcOffsetSeconds;
    const std::int64_t day = floorDiv(local, 86400);
    const std::int64_t second = local - day * 86400;
    const CivilDate c = civilFromDays(day);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld/%02d/%02d %02d:%02d", (long long)c.year, c.month,
                  c.day, int(second / 3600), int(second / 60 % 60));
    return buffer;
}

std::string siteIsoTime(std::int64_t unixSeconds) {
    const std::int64_t local = unixSeconds + kSiteUtcOffsetSeconds;
    const std::int64_t day = floorDiv(local, 86400);
    const std::int64_t second = local - day * 86400;
    const CivilDate c = civilFromDays(day);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02d+09:00", (long long)c.year,
                  c.month, c.day, int(second / 3600), int(second / 60 % 60), int(second % 60));
    return buffer;
}

std::optional<BoardSpan> parseSiteTime(std::string_view text) {
    // Only digits where digits go: sscanf alone would take signs and spaces.
    const auto shaped = [text](std::string_view form) {
        if (text.size() != form.size())
            return false;
        for (std::size_t i = 0; i < form.size(); ++i)
            if (form[i] == '9'   ? (text[i] < '0' || text[i] > '9')
                : form[i] == 'T' ? (text[i] != 'T' && text[i] != ' ')
                : form[i] == '-' ? (text[i] != '-' && text[i] != '/')
                                 : text[i] != form[i])
                return false;
        return true;
    };
    std::int64_t length = 0;
    if (shaped("9999-99-99"))
        length = 86400;
    else if (shaped("9999-99-99T99:99"))
        length = 60;
    else if (shaped("9999-99-99T99:99:99"))
        length = 1;
    else
        return std::nullopt;
    const std::string digits(text);
    const auto number = [&digits](std::size_t at, std::size_t count) {
        return std::stoi(digits.substr(at, count));
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = length < 86400 ? number(11, 2) : 0,
              minute = length < 86400 ? number(14, 2) : 0, second = length == 1 ? number(17, 2) : 0;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // Days since 1970-01-01 of the date; a day past the month's end is refused by the round trip.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468;
    const CivilDate back = civilFromDays(days);
    if (back.year != year || back.month != month || back.day != day)
        return std::nullopt;
    const std::int64_t first =
        days * 86400 + hour * 3600 + minute * 60 + second - kSiteUtcOffsetSeconds;
    return BoardSpan{first, first + length};
}

std::string_view periodName(Period period) {
    switch (period) {
    case Period::Today:
        return "today";
    case Period::Week:
        return "week";
    case Period::All:
        break;
    }
    return "all";
}

std::optional<Period> periodFromName(std::string_view name) {
    for (Period p : {Period::Today, Period::Week, Period::All})
        if (name == periodName(p))
            return p;
    return std::nullopt;
}

const char* periodCaption(Period period) {
    switch (period) {
    case Period::Today:
        return "今日";
    case Period::Week:
        return "今週";
    case Period::All:
        break;
    }
    return "全期間";
}
