// SPDX-License-Identifier: MIT
// A name's own registrations through its index of shown registrations, and its best on each
// board with where it stands. The SQL texts are in PlayerStatements.h and BoardStatements.h.
#include "server/store/StorePlayers.h"

#include "server/store/BoardStatements.h"
#include "server/store/PlayerStatements.h"
#include "server/store/StoreConnection.h"
#include "server/store/StoreStandings.h"

#include <QSqlQuery>
#include <QVariant>
#include <iterator>
#include <limits>
#include <utility>

using namespace statements;

namespace {

// Columns as kNameHistory and kFindBest give them.
BoardRow historyRow(const QSqlQuery& q) {
    BoardRow row;
    row.id = q.value(0).toLongLong();
    row.name = stdText(q.value(1));
    row.url = stdText(q.value(2));
    row.score = q.value(3).toInt();
    row.speed = stdText(q.value(4));
    row.success = q.value(5).toInt();
    row.failer = q.value(6).toInt();
    row.registeredAt = q.value(7).toLongLong();
    row.verification = verificationOf(q.value(8));
    if (!q.value(9).isNull())
        row.interferenceMs = q.value(9).toDouble();
    return row;
}

} // namespace

StorePlayers::NameHistory StorePlayers::history(int mode, const std::string& name,
                                                std::optional<std::int64_t> before, int limit,
                                                std::int64_t now) {
    NameHistory out;
    if (limit <= 0)
        return out;
    const QVariant text = sqlText(name);
    ReadTransaction read(c);
    QSqlQuery& q = c.run(kNameHistory,
                         {{":mode", mode},
                          {":name", text},
                          {":before", qint64(before.value_or(std::numeric_limits<qint64>::max()))},
                          {":rows", limit + 1}});
    while (q.next())
        out.registrations.push_back(historyRow(q));
    q.finish();
    if (std::ssize(out.registrations) > limit) {
        out.registrations.pop_back();
        out.more = true;
    }
    const Period periods[] = {Period::Today, Period::Week, Period::All};
    for (std::size_t i = 0; i < 3; ++i) {
        const BoardKey board = boardAt(periods[i], now);
        QSqlQuery& best = c.run(kFindBest, {{":mode", mode},
                                            {":period", int(board.period)},
                                            {":start", qint64(board.start)},
                                            {":name", text}});
        if (!best.next()) {
            best.finish();
            continue;
        }
        NameBest own{historyRow(best), {}};
        best.finish();
        own.standing = StoreStandings(store, c).scoreStanding(mode, board, own.row.score, name);
        out.best[i] = std::move(own);
    }
    return out;
}
