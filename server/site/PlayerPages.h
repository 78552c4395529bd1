// SPDX-License-Identifier: MIT
#pragma once
// The pages about one player: the answer to a registration (where the score stands among
// everyone's) and a name's own page (its best per board, its scores over time and its
// registrations). Every stored text is escaped where it is written.

#include "server/store/Store.h"
#include "server/store/StoreBoards.h"
#include "server/store/StorePlayers.h"

#include <array>
#include <optional>
#include <string>

// The answer to a registration.
struct RegisteredPage {
    std::string name;
    int mode = 4;
    std::int32_t score = 0;
    bool again = false; // the registration was there already
    std::int64_t registeredAt = 0;
    // The score among the other names' best on the boards of its moment: today, this week,
    // all time.
    std::array<Standing, 3> standings{};
    // All time's best scores of the mode.
    Distribution distribution;
    // The name's row on the all-time board with its neighbours, if it is on it.
    std::optional<StoreBoards::AroundRows> around;
    // Whether its game was verified from its answers, and the interference those showed.
    Verification verification = Verification::None;
    std::optional<double> interferenceMs;
    // Where that interference stands among the verified games on the all-time board (none:
    // not known).
    std::optional<Standing> interference;
    // False where the boards count only verified games and this one is not: it has no ranks.
    bool onBoards = true;
};
std::string registeredPageHtml(const RegisteredPage& page);
// A name's page: its best per board, its scores over time and its registrations, newest
// first; `paged` when it starts below the newest.
struct PlayerPage {
    std::string name;
    int mode = 4;
    bool paged = false;
    StorePlayers::NameHistory history;
};
std::string playerPageHtml(const PlayerPage& page);
