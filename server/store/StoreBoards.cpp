// SPDX-License-Identifier: MIT
// A board's rows read in the list's order from a position, through the board's index, and
// ranked from the counts per score. The SQL texts are in BoardStatements.h.
#include "server/store/StoreBoards.h"

#include "server/store/BoardStatements.h"
#include "server/store/StoreConnection.h"

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <limits>
#include <map>

using namespace statements;
using Binding = StoreConnection::Binding;

Verification verificationOf(const QVariant& stored) {
    const int value = stored.toInt();
    return value == 2   ? Verification::Dealt
           : value == 1 ? Verification::Answers
                        : Verification::None;
}

namespace {

BoardRow rowFrom(const QSqlQuery& q, int first) {
    BoardRow row;
    row.id = q.value(first).toLongLong();
    row.name = stdText(q.value(first + 1));
    row.url = stdText(q.value(first + 2));
    row.score = q.value(first + 3).toInt();
    row.speed = stdText(q.value(first + 4));
    row.success = q.value(first + 5).toInt();
    row.failer = q.value(first + 6).toInt();
    row.registeredAt = q.value(first + 7).toLongLong();
    row.verification = verificationOf(q.value(first + 8));
    if (!q.value(first + 9).isNull())
        row.interferenceMs = q.value(first + 9).toDouble();
    return row;
}

std::vector<BoardRow> rowsOf(QSqlQuery& q) {
    std::vector<BoardRow> rows;
    while (q.next())
        rows.push_back(rowFrom(q, 0));
    q.finish();
    return rows;
}

} // namespace

// Ranks for rows of one stretch of a board, from the names above one of their scores: the
// names above any other score of theirs differ from those by the names of the scores in
// between, all of which lie within the stretch.
void StoreBoards::rankRows(std::vector<BoardRow>& rows, int mode, BoardKey board,
                           std::int32_t anchor, std::int64_t aboveAnchor) {
    if (rows.empty())
        return;
    std::int32_t lowest = anchor, highest = anchor;
    for (const BoardRow& row : rows) {
        lowest = std::min(lowest, row.score);
        highest = std::max(highest, row.score);
    }
    std::map<std::int32_t, std::int64_t> names;
    QSqlQuery& q = c.run(kScoreCounts, {{":mode", mode},
                                        {":period", int(board.period)},
                                        {":start", qint64(board.start)},
                                        {":lowest", lowest},
                                        {":highest", highest}});
    while (q.next())
        names[q.value(0).toInt()] = q.value(1).toLongLong();
    q.finish();
    for (BoardRow& row : rows) {
        std::int64_t above = aboveAnchor;
        if (row.score < anchor) {
            for (auto it = names.upper_bound(row.score); it != names.end() && it->first <= anchor;
                 ++it)
                above += it->second;
        } else {
            for (auto it = names.upper_bound(anchor); it != names.end() && it->first <= row.score;
                 ++it)
                above -= it->second;
        }
        row.rank = above + 1;
    }
}

std::vector<BoardRow> StoreBoards::board(int mode, BoardKey board, std::int64_t skip, int limit,
                                         std::optional<BoardPosition> after) {
    if (limit <= 0 || skip < 0)
        return {};
    // From the top: after the first place a score can have, before any registration.
    const BoardPosition from =
        after.value_or(BoardPosition{std::numeric_limits<std::int32_t>::max(), -1});
    const Binding m{":mode", mode}, p{":period", int(board.period)},
        start{":start", qint64(board.start)};
    ReadTransaction read(c);
    QSqlQuery& q = c.run(kSelectAfter, {m,
                                        p,
                                        start,
                                        {":score", from.score},
                                        {":id", qint64(from.id)},
                                        {":reach", qint64(skip + limit)},
                                        {":rows", limit},
                                        {":skip", qint64(skip)}});
    std::vector<BoardRow> rows = rowsOf(q);
    if (!rows.empty())
        rankRows(rows, mode, board, rows.front().score,
                 c.count(kSumAbove, {m, p, start, {":score", rows.front().score}}));
    return rows;
}

std::optional<StoreBoards::AroundRows> StoreBoards::around(int mode, BoardKey board,
                                                           const std::string& name, int each) {
    const Binding m{":mode", mode}, p{":period", int(board.period)},
        start{":start", qint64(board.start)};
    ReadTransaction read(c);
    QSqlQuery& find = c.run(kFindBest, {m, p, start, {":name", sqlText(name)}});
    if (!find.next()) {
        find.finish();
        return std::nullopt;
    }
    const BoardRow own = rowFrom(find, 0);
    find.finish();
    const Binding score{":score", own.score}, id{":id", qint64(own.id)};
    const QVariant n = qint64(each);
    AroundRows out;
    if (each > 0) {
        QSqlQuery& before = c.run(kSelectBefore, {m, p, start, score, id, {":rows", n}});
        out.rows = rowsOf(before);
        std::reverse(out.rows.begin(), out.rows.end());
    }
    out.own = out.rows.size();
    out.rows.push_back(own);
    if (each > 0) {
        QSqlQuery& after = c.run(
            kSelectAfter, {m, p, start, score, id, {":reach", n}, {":rows", n}, {":skip", 0}});
        for (BoardRow& row : rowsOf(after))
            out.rows.push_back(std::move(row));
    }
    rankRows(out.rows, mode, board, own.score, c.count(kSumAbove, {m, p, start, score}));
    return out;
}

std::int64_t StoreBoards::boardSize(int mode, BoardKey board) {
    return c.count(
        kCountBoard,
        {{":mode", mode}, {":period", int(board.period)}, {":start", qint64(board.start)}});
}
