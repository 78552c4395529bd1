// SPDX-License-Identifier: MIT
#pragma once
// Where a score stands among everyone's: its rank and share among the names' best scores on a
// board, and the board's distribution in a bounded number of buckets. Worked out from the
// board's names per score (board_score), never from the registrations themselves.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A score held as the best of `names` names on a board.
struct ScoreCount {
    std::int32_t score = 0;
    std::int64_t names = 0;
};

// A score among the other names' best scores on a board, the player counted once with it.
struct Standing {
    std::int64_t rank = 0;      // other names with a higher best score, plus one
    std::int64_t atOrAbove = 0; // names whose best is the score or higher, the player's included
    std::int64_t names = 0;     // names on the board, the player's included
    // The "上位 N%" shown: `atOrAbove` out of `names` in whole percent, rounded up, so that the
    // leader of a big board reads 1% and the last name 100%; 0 for a board without names.
    int topPercent() const;
};

// A board's counts and where the player's own best is on it (none: not on the board), as the
// standing of `score` among the others.
Standing standingAmong(std::int64_t higher, std::int64_t atOrHigher, std::int64_t names,
                       std::int32_t score, std::optional<std::int32_t> ownBest);

struct Distribution {
    std::int64_t names = 0;
    // Bucket i holds the best scores from lowest + i * width to lowest + (i + 1) * width - 1;
    // the first bucket holds the lowest score, the last the highest. Empty without names.
    std::int64_t lowest = 0, width = 1;
    std::vector<std::int64_t> buckets;
    // The lowest best score that is still within the top `top` percent (as TopPercent counts),
    // or none where even the highest is not (ties at the top that make up more than that).
    struct Threshold {
        int top = 0;
        std::optional<std::int32_t> score;
    };
    std::vector<Threshold> thresholds;

    // The bucket that holds a score, or none beyond the ends.
    std::optional<std::size_t> bucketOf(std::int32_t score) const;
    std::int64_t bucketLow(std::size_t bucket) const;
    std::int64_t bucketHigh(std::size_t bucket) const;
};

// The shares of names whose thresholds a distribution gives.
inline constexpr int kThresholdShares[] = {1, 5, 10, 25, 50, 75, 90};

// From a board's counts per score (any order), at most `maxBuckets` buckets (at least 1) of a
// round width (1, 2 or 5 times a power of ten).
Distribution distributionOf(std::vector<ScoreCount> counts, int maxBuckets);
