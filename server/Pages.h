// SPDX-License-Identifier: MIT
#pragma once
// The site's pages, rendered from the templates in server/templates. Every stored text is
// escaped here, where it is written into a page.

#include "server/Periods.h"
#include "server/Store.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "4文字4色モード", "3文字3色モード".
const char* ModeCaption(int mode);
// The list's address for a mode and period, as written into pages.
std::string RankingAddress(int mode, Period period);
// The player's hit rate as the game shows it: "97%", or "---%" without answers.
std::string HitRate(std::int32_t success, std::int32_t failer);
// The address for a link to a player's page: only http and https, percent-encoded; nothing
// for any other text.
std::optional<std::string> PlayerHref(std::string_view url);

std::string PageHtml(std::string_view title, std::string_view content);
std::string RankingPageHtml(int mode, Period period, const std::vector<BoardRow>& rows);
struct RegisteredPage {
    std::string name;
    int mode = 4;
    std::int32_t score = 0;
    std::array<std::int64_t, 3> ranks{}; // today, this week, all time
    bool again = false;                  // the registration was there already
    std::int64_t registeredAt = 0;
};
std::string RegisteredPageHtml(const RegisteredPage& page);
std::string ProblemPageHtml(std::string_view heading, std::string_view text);
std::string GamePageHtml();
