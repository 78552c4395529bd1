// SPDX-License-Identifier: MIT
#pragma once
// The site's pages, rendered from the templates in server/site/templates, and the addresses
// they link to (their paths from Routes.h). Every stored text is escaped here, where it is
// written into a page. The pages about one player are PlayerPages.h.

#include "server/site/Downloads.h"
#include "server/store/Periods.h"
#include "server/store/Store.h"
#include "server/store/StoreBoards.h"
#include "server/store/StorePlayers.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "4文字4色モード", "3文字3色モード".
const char* modeCaption(int mode);
// The list's address for a mode and period, as written into pages.
std::string rankingAddress(int mode, Period period);
// The player's hit rate as the game shows it: "97%", or "---%" without answers.
std::string hitRate(std::int32_t success, std::int32_t failer);
// The address for a link to a player's page: only http and https, percent-encoded; nothing
// for any other text.
std::optional<std::string> playerHref(std::string_view url);

// A name, linked to its player's page.
std::string nameHtml(const BoardRow& row, int mode);
// The link to the player's own address that follows a name ("HP"), or nothing where it makes
// none.
std::string homeLinkHtml(std::string_view url);
// The mark of a game verified from its answers ("検証済み", with what it means as its title),
// or nothing for one that is not.
std::string verificationMarkHtml(Verification verification);

// The game's page, as links write it.
std::string gameAddress();

std::string pageHtml(std::string_view title, std::string_view content);
std::string rankingPageHtml(int mode, Period period, const std::vector<BoardRow>& rows);
// The player's page of a name and mode, from the registration `before` when it is given.
std::string playerAddress(std::string_view name, int mode,
                          std::optional<std::int64_t> before = std::nullopt);

std::string problemPageHtml(std::string_view heading, std::string_view text);
// The game's page, offering `downloads` (none: it says how to build the game).
std::string gamePageHtml(const std::vector<DownloadFile>& downloads);
