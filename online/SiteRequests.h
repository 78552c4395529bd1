// SPDX-License-Identifier: MIT
#pragma once
// Where the game sends requests of its own to the ranking site, and how long it waits for each.
// Both addresses are on the ranking host (base/RankingRecord.h) and both are empty when the
// settings turn verification off (base/HostSetting.h).

#include <QUrl>
#include <chrono>

struct SiteRequests {
    QUrl tickets; // POST: a ticket for the next one-minute game; empty: none asked for
    QUrl games;   // POST: a game's answers before its registration; empty: none sent
    // The registration waits this long for the answers' upload at most, then goes on.
    std::chrono::milliseconds uploadTimeLimit{2000};
    // A ticket's request ends unanswered after this long.
    std::chrono::milliseconds ticketTimeLimit{10000};
    // After a failed ticket request, the next waits this long (or as long as the site asks).
    std::chrono::milliseconds retryPause{60000};
};

// The addresses on `host` ("name", "1.2.3.4:8080", "[::1]:8080").
SiteRequests siteRequestsOn(const QString& host);
// The addresses on rankingHost(), or none when verifySetting() is false.
SiteRequests siteRequestsDefault();
