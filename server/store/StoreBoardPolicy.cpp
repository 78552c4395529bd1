// SPDX-License-Identifier: MIT
// The boards' policy kept in the database, and the boards built again under another one. The
// SQL texts are in BoardPolicyStatements.h.
#include "server/store/StoreBoardPolicy.h"

#include "server/store/BoardPolicyStatements.h"
#include "server/store/Periods.h"
#include "server/store/StoreConnection.h"
#include "server/store/StoreModeration.h"

#include <QSqlQuery>
#include <QVariant>
#include <set>
#include <tuple>

using namespace statements;

namespace {

constexpr int kRebuildBatch = 1000;
constexpr Period kPeriods[] = {Period::All, Period::Week, Period::Today};

const char* policyName(BoardPolicy policy) {
    return policy == BoardPolicy::Verified ? "verified" : "all";
}

} // namespace

BoardPolicy StoreBoardPolicy::built() {
    ReadTransaction read(c);
    QSqlQuery& q = c.run(kFindSetting, {{":name", sqlText("boards")}});
    const bool verified = q.next() && stdText(q.value(0)) == policyName(BoardPolicy::Verified);
    q.finish();
    return verified ? BoardPolicy::Verified : BoardPolicy::All;
}

void StoreBoardPolicy::rebuild() {
    StoreModeration moderation(store, c);
    for (std::int64_t after = 0;;) {
        std::int64_t last = after;
        bool done = false;
        writeRetrying([&](WriteTransaction& transaction) {
            // The boards to make again, in the order a registration locks a name's rows.
            std::set<std::tuple<int, std::string, int, std::int64_t>> boards;
            int read = 0;
            last = after;
            QSqlQuery& q =
                c.run(kUnverifiedShown, {{":after", qint64(after)}, {":rows", kRebuildBatch}});
            while (q.next()) {
                ++read;
                last = q.value(0).toLongLong();
                for (const Period period : kPeriods) {
                    const BoardKey board = boardAt(period, q.value(3).toLongLong());
                    boards.emplace(q.value(1).toInt(), stdText(q.value(2)), int(board.period),
                                   board.start);
                }
            }
            q.finish();
            for (const auto& [mode, name, period, start] : boards)
                moderation.rebest(mode, BoardKey{Period(period), start}, name);
            done = read < kRebuildBatch;
            if (done)
                c.run(kKeepSetting, {{":name", sqlText("boards")},
                                     {":value", sqlText(policyName(store.boardPolicy()))}})
                    .finish();
            transaction.commit();
        });
        moved();
        if (done)
            return;
        after = last;
    }
}
