// SPDX-License-Identifier: MIT
#pragma once
// Where scores stand among everyone's on a board, read from the counts per score, never from
// the registrations (worked out in Standings.h).

#include "server/store/Periods.h"
#include "server/store/Standings.h"
#include "server/store/StoreBoards.h"
#include "server/store/StoreJob.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where a registration's score stands, as its answer shows it.
struct ScoreStandings {
    std::array<Standing, 3> standings{}; // today, this week, all time
    Distribution distribution;           // all time's
    // The name's row on the all-time board with its neighbours, if it is on it.
    std::optional<StoreBoards::AroundRows> around;
};

class StoreStandings : public StoreJob {
public:
    using StoreJob::StoreJob;

    // A score's standing among the other names' best scores on a board.
    Standing scoreStanding(int mode, BoardKey board, std::int32_t score, const std::string& name);
    // A verified game's interference among the verified games on the mode's all-time board
    // (the names' rows there, the name's own standing aside for the game's), in whole
    // milliseconds: `atOrAbove` those with an interference as small or smaller, `names` all of
    // them (the rank is not worked out).
    Standing interferenceStanding(int mode, double interferenceMs, const std::string& name);
    // A board's best scores in at most `maxBuckets` buckets, with the shares' thresholds.
    Distribution boardDistribution(int mode, BoardKey board, int maxBuckets);
    // A score's standings on the boards of the moment `at`, the all-time board's distribution in
    // at most `maxBuckets` buckets, and the name's row there with `each` rows on either side:
    // all read at one moment, the all-time board's counts once.
    ScoreStandings standingsAt(int mode, std::int64_t at, std::int32_t score,
                               const std::string& name, int maxBuckets, int each);

private:
    std::vector<ScoreCount> boardCounts(int mode, BoardKey board);
};
