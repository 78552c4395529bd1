// SPDX-License-Identifier: MIT
#pragma once
// The site's charts: inline SVG made on the server (no script), each with its text alternative
// (a title and a description for screen readers, and the figures as a table to open). Every
// text in them is escaped.

#include "server/store/Standings.h"
#include "server/store/StoreBoards.h"

#include <optional>
#include <string>
#include <vector>

// A board's distribution as bars, the bar that holds `own` marked (none: no bar marked).
// `what` says whose scores they are ("全期間の最高スコア").
std::string histogramHtml(const Distribution& distribution, std::optional<std::int32_t> own,
                          std::string_view what);
// Registrations' scores over time (given newest first), as points joined by a line.
std::string scoresOverTimeHtml(const std::vector<BoardRow>& registrations);
