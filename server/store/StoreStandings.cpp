// SPDX-License-Identifier: MIT
// Where scores stand among everyone's, and a name's own registrations: read from the counts per
// score (board_score) and a name's index of shown registrations, never from a scan of the
// registrations. The SQL texts are in StoreStatements.h.
#include "server/store/Store.h"
#include "server/store/StoreConnection.h"
#include "server/store/StoreStatements.h"

#include <QSqlQuery>
#include <QVariant>
#include <iterator>
#include <limits>

using namespace statements;
using Binding = StoreConnection::Binding;

namespace {

// Columns as kNameHistory and kFindBest give them.
BoardRow HistoryRow(const QSqlQuery& q) {
    BoardRow row;
    row.id = q.value(0).toLongLong();
    row.name = StdText(q.value(1));
    row.url = StdText(q.value(2));
    row.score = q.value(3).toInt();
    row.speed = StdText(q.value(4));
    row.success = q.value(5).toInt();
    row.failer = q.value(6).toInt();
    row.registeredAt = q.value(7).toLongLong();
    return row;
}

} // namespace

Standing StoreSession::ScoreStanding(int mode, BoardKey board, std::int32_t score,
                                     const std::string& name) {
    QSqlQuery& q = c_->Run(kStandingCounts, {{":mode", mode},
                                             {":period", int(board.period)},
                                             {":start", qint64(board.start)},
                                             {":score", score},
                                             {":name", SqlText(name)}});
    if (!q.next())
        throw StoreError("the counts of a board gave no row");
    const std::int64_t higher = q.value(0).toLongLong(), atOrHigher = q.value(1).toLongLong(),
                       names = q.value(2).toLongLong();
    const std::optional<std::int32_t> own =
        q.value(3).isNull() ? std::nullopt : std::optional<std::int32_t>(q.value(3).toInt());
    q.finish();
    return StandingAmong(higher, atOrHigher, names, score, own);
}

Distribution StoreSession::BoardDistribution(int mode, BoardKey board, int maxBuckets) {
    QSqlQuery& q =
        c_->Run(kBoardScores,
                {{":mode", mode}, {":period", int(board.period)}, {":start", qint64(board.start)}});
    std::vector<ScoreCount> counts;
    while (q.next())
        counts.push_back({q.value(0).toInt(), q.value(1).toLongLong()});
    q.finish();
    return DistributionOf(std::move(counts), maxBuckets);
}

StoreSession::NameHistory StoreSession::History(int mode, const std::string& name,
                                                std::optional<std::int64_t> before, int limit,
                                                std::int64_t now) {
    NameHistory out;
    if (limit <= 0)
        return out;
    const QVariant text = SqlText(name);
    ReadTransaction read(*c_);
    QSqlQuery& q = c_->Run(
        kNameHistory, {{":mode", mode},
                       {":name", text},
                       {":before", qint64(before.value_or(std::numeric_limits<qint64>::max()))},
                       {":rows", limit + 1}});
    while (q.next())
        out.registrations.push_back(HistoryRow(q));
    q.finish();
    if (std::ssize(out.registrations) > limit) {
        out.registrations.pop_back();
        out.more = true;
    }
    const Period periods[] = {Period::Today, Period::Week, Period::All};
    for (std::size_t i = 0; i < 3; ++i) {
        const BoardKey board = BoardAt(periods[i], now);
        QSqlQuery& best = c_->Run(kFindBest, {{":mode", mode},
                                              {":period", int(board.period)},
                                              {":start", qint64(board.start)},
                                              {":name", text}});
        if (!best.next()) {
            best.finish();
            continue;
        }
        NameBest own{HistoryRow(best), {}};
        best.finish();
        own.standing = ScoreStanding(mode, board, own.row.score, name);
        out.best[i] = std::move(own);
    }
    return out;
}
