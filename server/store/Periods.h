// SPDX-License-Identifier: MIT
#pragma once
// The ranking's three periods and the calendar they are counted in. The site's day is the day
// in Japan (UTC+9, no daylight saving), whoever hosts it; a week starts on Monday.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class Period : std::uint8_t { All = 0, Week = 1, Today = 2 };

// One board of the list: a period and where it starts (a day number, counted from 1970-01-01 in
// the site's calendar; 0 for all time).
struct BoardKey {
    Period period = Period::All;
    std::int64_t start = 0;
    bool operator==(const BoardKey&) const = default;
};

constexpr std::int64_t kSiteUtcOffsetSeconds = 9 * 3600;

// The site's day number of a moment given in seconds since 1970-01-01 UTC.
std::int64_t siteDay(std::int64_t unixSeconds);
// The board of the period that holds the moment.
BoardKey boardAt(Period period, std::int64_t unixSeconds);
// The moments a board's registrations were stored in: from `first` up to, not including, `end`.
struct BoardSpan {
    std::int64_t first = 0, end = 0;
};
BoardSpan spanOf(BoardKey board);
// The moment the next site day begins.
std::int64_t nextSiteDay(std::int64_t unixSeconds);
// "2024/05/01 12:34" in the site's calendar.
std::string siteDateTime(std::int64_t unixSeconds);
// "2024-05-01T12:34:56+09:00".
std::string siteIsoTime(std::int64_t unixSeconds);

// A moment as a host writes it, in the site's calendar: "2024-05-01" (or "2024/05/01"), then
// optionally " 12:34" or "T12:34", then optionally ":56". The span it names, to its precision:
// a whole day, minute or second (seconds since 1970 UTC, `end` not included).
std::optional<BoardSpan> parseSiteTime(std::string_view text);

// "today", "week", "all" in addresses.
std::string_view periodName(Period period);
std::optional<Period> periodFromName(std::string_view name);
// "今日", "今週", "全期間".
const char* periodCaption(Period period);
