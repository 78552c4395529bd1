// SPDX-License-Identifier: MIT
// Where scores stand among everyone's: read from the counts per score (board_score), never from
// a scan of the registrations. The SQL texts are in BoardStatements.h.
#include "server/store/StoreStandings.h"

#include "server/store/BoardInterference.h"
#include "server/store/BoardStatements.h"
#include "server/store/StoreConnection.h"

#include <QSqlQuery>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

using namespace statements;

Standing StoreStandings::scoreStanding(int mode, BoardKey board, std::int32_t score,
                                       const std::string& name) {
    QSqlQuery& q = c.run(kStandingCounts, {{":mode", mode},
                                           {":period", int(board.period)},
                                           {":start", qint64(board.start)},
                                           {":score", score},
                                           {":name", sqlText(name)}});
    if (!q.next())
        throw StoreError("the counts of a board gave no row");
    const std::int64_t higher = q.value(0).toLongLong(), atOrHigher = q.value(1).toLongLong(),
                       names = q.value(2).toLongLong();
    const std::optional<std::int32_t> own =
        q.value(3).isNull() ? std::nullopt : std::optional<std::int32_t>(q.value(3).toInt());
    q.finish();
    return standingAmong(higher, atOrHigher, names, score, own);
}

Standing StoreStandings::interferenceStanding(int mode, double interferenceMs,
                                              const std::string& name) {
    const int ms = interferenceBucket(interferenceMs);
    QSqlQuery& q =
        c.run(kInterferenceCounts, {{":mode", mode}, {":ms", ms}, {":name", sqlText(name)}});
    if (!q.next())
        throw StoreError("the interference counts gave no row");
    const std::int64_t atOrBelow = q.value(0).toLongLong(), games = q.value(1).toLongLong();
    const std::optional<int> own =
        q.value(2).isNull() ? std::nullopt
                            : std::optional<int>(interferenceBucket(q.value(2).toDouble()));
    q.finish();
    // The name's own row stands aside, and the game in its place.
    Standing s;
    s.atOrAbove = atOrBelow - (own && *own <= ms ? 1 : 0) + 1;
    s.names = games - (own ? 1 : 0) + 1;
    return s;
}

std::vector<ScoreCount> StoreStandings::boardCounts(int mode, BoardKey board) {
    QSqlQuery& q =
        c.run(kBoardScores,
              {{":mode", mode}, {":period", int(board.period)}, {":start", qint64(board.start)}});
    std::vector<ScoreCount> counts;
    while (q.next())
        counts.push_back({q.value(0).toInt(), q.value(1).toLongLong()});
    q.finish();
    return counts;
}

Distribution StoreStandings::boardDistribution(int mode, BoardKey board, int maxBuckets) {
    return distributionOf(boardCounts(mode, board), maxBuckets);
}

ScoreStandings StoreStandings::standingsAt(int mode, std::int64_t at, std::int32_t score,
                                           const std::string& name, int maxBuckets, int each) {
    ScoreStandings out;
    ReadTransaction read(c);
    out.standings[0] = scoreStanding(mode, boardAt(Period::Today, at), score, name);
    out.standings[1] = scoreStanding(mode, boardAt(Period::Week, at), score, name);
    const BoardKey all = boardAt(Period::All, at);
    std::vector<ScoreCount> counts = boardCounts(mode, all);
    out.around = StoreBoards(store, c).around(mode, all, name, each);
    // All time's standing from the counts the distribution is made of, the name's own best from
    // its row.
    std::int64_t higher = 0, atOrHigher = 0, names = 0;
    for (const ScoreCount& count : counts) {
        names += count.names;
        higher += count.score > score ? count.names : 0;
        atOrHigher += count.score >= score ? count.names : 0;
    }
    const std::optional<std::int32_t> own =
        out.around ? std::optional<std::int32_t>(out.around->rows[out.around->own].score)
                   : std::nullopt;
    out.standings[2] = standingAmong(higher, atOrHigher, names, score, own);
    out.distribution = distributionOf(std::move(counts), maxBuckets);
    return out;
}
