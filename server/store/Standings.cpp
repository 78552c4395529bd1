// SPDX-License-Identifier: MIT
#include "server/store/Standings.h"

#include <algorithm>

int Standing::topPercent() const {
    if (names <= 0)
        return 0;
    return int(std::clamp<std::int64_t>((atOrAbove * 100 + names - 1) / names, 1, 100));
}

Standing standingAmong(std::int64_t higher, std::int64_t atOrHigher, std::int64_t names,
                       std::int32_t score, std::optional<std::int32_t> ownBest) {
    // The name's own best is among the counts: it stands aside, and the score in its place.
    Standing s;
    s.rank = higher - (ownBest && *ownBest > score ? 1 : 0) + 1;
    s.atOrAbove = atOrHigher - (ownBest && *ownBest >= score ? 1 : 0) + 1;
    s.names = names - (ownBest ? 1 : 0) + 1;
    return s;
}

namespace {

// Floor division, for buckets that start below zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

std::optional<std::size_t> Distribution::bucketOf(std::int32_t score) const {
    if (buckets.empty() || score < lowest)
        return std::nullopt;
    const std::int64_t i = (score - lowest) / width;
    if (i >= std::int64_t(buckets.size()))
        return std::nullopt;
    return std::size_t(i);
}

std::int64_t Distribution::bucketLow(std::size_t bucket) const {
    return lowest + std::int64_t(bucket) * width;
}

std::int64_t Distribution::bucketHigh(std::size_t bucket) const {
    return lowest + (std::int64_t(bucket) + 1) * width - 1;
}

Distribution distributionOf(std::vector<ScoreCount> counts, int maxBuckets) {
    Distribution d;
    std::erase_if(counts, [](const ScoreCount& c) { return c.names <= 0; });
    for (int top : kThresholdShares)
        d.thresholds.push_back({top, std::nullopt});
    if (counts.empty())
        return d;
    std::sort(counts.begin(), counts.end(),
              [](const ScoreCount& a, const ScoreCount& b) { return a.score > b.score; });
    for (const ScoreCount& c : counts)
        d.names += c.names;

    // The thresholds: going down from the top, the last score whose names at or above it stay
    // within each share.
    std::int64_t atOrAbove = 0;
    for (const ScoreCount& c : counts) {
        atOrAbove += c.names;
        for (Distribution::Threshold& t : d.thresholds)
            if (atOrAbove * 100 <= std::int64_t(t.top) * d.names)
                t.score = c.score;
    }

    // The narrowest round width whose buckets, aligned to it, cover the scores in no more than
    // the buckets allowed.
    const std::int64_t low = counts.back().score, high = counts.front().score;
    const std::int64_t most = std::max(maxBuckets, 1);
    std::int64_t width = 1;
    for (std::int64_t power = 1;; power *= 10) {
        bool found = false;
        for (std::int64_t factor : {1, 2, 5}) {
            width = factor * power;
            const std::int64_t first = floorDiv(low, width) * width;
            if ((high - first) / width + 1 <= most) {
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    const std::int64_t first = floorDiv(low, width) * width;
    d.lowest = first;
    d.width = width;
    d.buckets.assign(std::size_t((high - first) / width + 1), 0);
    for (const ScoreCount& c : counts)
        d.buckets[std::size_t((c.score - first) / width)] += c.names;
    return d;
}
