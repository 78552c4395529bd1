// SPDX-License-Identifier: MIT
#pragma once
// What a player's pages read: a name's own registrations, newest first, and its best on each
// board of the moment with where it stands.

#include "server/store/Standings.h"
#include "server/store/StoreBoards.h"
#include "server/store/StoreJob.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class StorePlayers : public StoreJob {
public:
    using StoreJob::StoreJob;

    // A name's best on one board, and where it stands (none: the name is not on the board).
    struct NameBest {
        BoardRow row;
        Standing standing;
    };
    struct NameHistory {
        // Its shown registrations, newest first, and whether older ones follow.
        std::vector<BoardRow> registrations;
        bool more = false;
        // Its best on the boards of the moment: today, this week, all time.
        std::array<std::optional<NameBest>, 3> best;
    };
    // A name's shown registrations of a mode, at most `limit` from before the registration
    // `before` (none: from the newest), and its best on each board of the moment `now`, all at one
    // moment of the database.
    NameHistory history(int mode, const std::string& name, std::optional<std::int64_t> before,
                        int limit, std::int64_t now);
};
