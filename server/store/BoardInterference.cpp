// SPDX-License-Identifier: MIT
#include "server/store/BoardInterference.h"

#include "server/store/BoardStatements.h"
#include "server/store/StoreConnection.h"

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <optional>

using namespace statements;

namespace {

std::optional<int> bucketOf(StoreConnection& c, std::int64_t id) {
    if (id == 0)
        return std::nullopt;
    QSqlQuery& q = c.run(kVerifiedInterference, {{":id", qint64(id)}});
    const std::optional<int> bucket =
        q.next() ? std::optional(interferenceBucket(q.value(0).toDouble())) : std::nullopt;
    q.finish();
    return bucket;
}

} // namespace

int interferenceBucket(double ms) {
    if (!std::isfinite(ms))
        return ms > 0 ? kInterferenceCountedMs : -kInterferenceCountedMs;
    return int(
        std::lround(std::clamp<double>(ms, -kInterferenceCountedMs, kInterferenceCountedMs)));
}

void moveInterference(StoreConnection& c, int mode, std::int64_t from, std::int64_t to) {
    if (from == to)
        return;
    if (const auto bucket = bucketOf(c, from)) {
        c.run(kUncountInterference, {{":mode", mode}, {":ms", *bucket}}).finish();
        c.run(kDropInterference, {{":mode", mode}, {":ms", *bucket}}).finish();
    }
    if (const auto bucket = bucketOf(c, to))
        c.run(kCountInterference, {{":mode", mode}, {":ms", *bucket}}).finish();
}
