// SPDX-License-Identifier: MIT
// The store's moderation: registrations hidden from the boards and shown again, each name's
// rows there made its best shown registration once more, the log of every action, and the
// listings a host reads. The SQL texts are in StoreStatements.h.
#include "server/common/ClientAddress.h"
#include "server/store/Store.h"
#include "server/store/StoreConnection.h"
#include "server/store/StoreStatements.h"

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <set>
#include <tuple>

using namespace statements;
using Binding = StoreConnection::Binding;

namespace {

constexpr Period kPeriods[] = {Period::All, Period::Week, Period::Today};

std::string JoinIds(const std::vector<std::int64_t>& ids) {
    std::string text;
    for (const std::int64_t id : ids)
        text += (text.empty() ? "" : " ") + std::to_string(id);
    return text;
}

} // namespace

void StoreSession::WriteRetrying(const std::function<void(WriteTransaction&)>& work) {
    const int attempts = store_.dialect_.serializeWrites ? 1 : 5;
    for (int attempt = 1;; ++attempt) {
        try {
            WriteTransaction transaction(*c_, store_.writeMutex_);
            work(transaction);
            return;
        } catch (const StoreError& e) {
            // Turned back where it met a registration's writer: from the start again.
            if (!e.Retryable() || attempt >= attempts)
                throw;
            c_->Trust();
        }
    }
}

// The name's row on a board made what a rebuild from the registrations would make it: its best
// shown registration stored in the board's span, the earliest of equal scores (a later one
// never takes an equal score's place), or no row. The counts per score follow.
void StoreSession::Rebest(int mode, BoardKey board, const std::string& name) {
    const Binding m{":mode", mode}, p{":period", int(board.period)},
        start{":start", qint64(board.start)}, n{":name", SqlText(name)};
    QSqlQuery& own = c_->Run(kFindOwnBestRow, {m, p, start, n});
    const bool listed = own.next();
    const std::int32_t before = listed ? own.value(0).toInt() : 0;
    const std::int64_t beforeId = listed ? own.value(1).toLongLong() : 0;
    own.finish();

    const BoardSpan span = SpanOf(board);
    QSqlQuery& best =
        c_->Run(kBestShown, {m, n, {":first", qint64(span.first)}, {":end", qint64(span.end)}});
    const bool shown = best.next();
    const std::int64_t id = shown ? best.value(0).toLongLong() : 0;
    const std::int32_t score = shown ? best.value(1).toInt() : 0;
    best.finish();

    if (listed && shown && id == beforeId)
        return;
    if (listed && shown)
        c_->Run(kRaiseBest, {m, p, start, n, {":score", score}, {":id", qint64(id)}}).finish();
    else if (listed)
        c_->Run(kDropBest, {m, p, start, n}).finish();
    else if (shown) {
        QSqlQuery& insert =
            c_->Run(kInsertBest, {m, p, start, n, {":score", score}, {":id", qint64(id)}});
        const bool inserted = insert.next();
        insert.finish();
        // A registration of the name put its row there meanwhile: from that row, now locked.
        if (!inserted) {
            Rebest(mode, board, name);
            return;
        }
    }
    if (shown)
        c_->Run(kCountScore, {m, p, start, {":score", score}}).finish();
    if (listed) {
        c_->Run(kUncountScore, {m, p, start, {":score", before}}).finish();
        c_->Run(kDropScore, {m, p, start, {":score", before}}).finish();
    }
}

struct StoreSession::Moderated {
    std::int64_t id = 0;
    int mode = 4;
    std::string name, url;
    std::int64_t registeredAt = 0;
    bool hidden = false;
};

ModerationOutcome StoreSession::Moderate(const char* action, const std::vector<std::int64_t>& ids,
                                         const std::string& targets, const ModerationActor& actor,
                                         const std::function<bool(const Moderated&)>& change,
                                         const std::function<void()>& after) {
    ModerationOutcome out;
    WriteRetrying([&](WriteTransaction& transaction) {
        out = {};
        for (const std::int64_t id : ids) {
            QSqlQuery& row = c_->Run(kLockRegistration, {{":id", qint64(id)}});
            if (!row.next()) {
                row.finish();
                out.unknown.push_back(id);
                continue;
            }
            Moderated r{id,
                        row.value(0).toInt(),
                        StdText(row.value(1)),
                        StdText(row.value(4)),
                        row.value(2).toLongLong(),
                        !row.value(3).isNull()};
            row.finish();
            if (out.unknown.empty() && change(r))
                ++out.affected;
        }
        if (!out.unknown.empty()) {
            out.affected = 0;
            return; // rolled back
        }
        if (after)
            after();
        c_->Run(kLogAction, {{":now", qint64(actor.now)},
                             {":user", SqlText(actor.user)},
                             {":action", SqlText(action)},
                             {":targets", SqlText(targets.empty() ? JoinIds(ids) : targets)},
                             {":reason", SqlText(actor.reason)},
                             {":affected", qint64(out.affected)}})
            .finish();
        transaction.Commit();
        store_.generation_.fetch_add(1, std::memory_order_acq_rel);
    });
    return out;
}

ModerationOutcome StoreSession::SetHidden(const std::vector<std::int64_t>& ids, bool hidden,
                                          const ModerationActor& actor, const char* action,
                                          const std::string& targets) {
    // The boards to make again, in the order a registration locks a name's rows.
    std::set<std::tuple<int, std::string, int, std::int64_t>> boards;
    const auto change = [&](const Moderated& r) {
        if (r.hidden == hidden)
            return false;
        const Binding key{":id", qint64(r.id)};
        if (hidden)
            c_->Run(kHideRegistration,
                    {key, {":now", qint64(actor.now)}, {":reason", SqlText(actor.reason)}})
                .finish();
        else
            c_->Run(kShowRegistration, {key}).finish();
        for (const Period period : kPeriods) {
            const BoardKey board = BoardAt(period, r.registeredAt);
            boards.emplace(r.mode, r.name, int(board.period), board.start);
        }
        return true;
    };
    const auto after = [&] {
        for (const auto& [mode, name, period, start] : boards)
            Rebest(mode, BoardKey{Period(period), start}, name);
    };
    // A transaction tried again may keep boards of its first attempt: making a board again
    // that needs nothing changes nothing.
    return Moderate(action, ids, targets, actor, change, after);
}

ModerationOutcome StoreSession::ClearUrl(const std::vector<std::int64_t>& ids,
                                         const ModerationActor& actor) {
    return Moderate("clear-url", ids, {}, actor,
                    [this](const Moderated& r) {
                        if (r.url.empty())
                            return false;
                        c_->Run(kClearUrl, {{":id", qint64(r.id)}}).finish();
                        return true;
                    },
                    {});
}

ModerationOutcome StoreSession::Hide(const std::vector<std::int64_t>& ids,
                                     const ModerationActor& actor) {
    return SetHidden(ids, true, actor, "hide");
}

ModerationOutcome StoreSession::Unhide(const std::vector<std::int64_t>& ids,
                                       const ModerationActor& actor) {
    return SetHidden(ids, false, actor, "unhide");
}

namespace {

// The filter's placeholders that every listing has.
std::vector<Binding> FilterBindings(const RegistrationFilter& filter) {
    return {{":state", int(filter.state)},
            {":mode", filter.mode},
            {":from", qint64(filter.from)},
            {":to", qint64(filter.to)}};
}

// The statement that reads the registrations a filter picks out: of a name, of a network, the
// hidden ones or all.
QSqlQuery& RunFiltered(StoreConnection& c, const RegistrationFilter& filter,
                       const NamedStatement& ofName, const NamedStatement& ofNetwork,
                       const NamedStatement* hidden, const NamedStatement* all,
                       std::vector<Binding> bindings) {
    const std::vector<Binding> common = FilterBindings(filter);
    bindings.insert(bindings.end(), common.begin(), common.end());
    const NamedStatement* statement =
        hidden && filter.state == RegistrationFilter::Hidden ? hidden : all;
    if (!filter.name.empty()) {
        statement = &ofName;
        bindings.push_back({":name", SqlText(filter.name)});
        // A name and a network: the name's rows, from the network alone.
        if (filter.network)
            throw StoreError("a filter of both a name and a network");
    } else if (filter.network) {
        statement = &ofNetwork;
        bindings.push_back({":low", SqlText(filter.network->first)});
        bindings.push_back({":high", SqlText(filter.network->second)});
    }
    if (!statement)
        throw StoreError("a filter of neither a name nor a network");
    return c.Run(*statement, bindings);
}

} // namespace

std::vector<ListedRegistration> StoreSession::Registrations(const RegistrationFilter& filter) {
    ReadTransaction read(*c_);
    QSqlQuery& q =
        RunFiltered(*c_, filter, kSelectNameRegistrations, kSelectNetworkRegistrations,
                    &kSelectHiddenRegistrations, &kSelectRegistrations, {{":limit", filter.limit}});
    std::vector<ListedRegistration> rows;
    while (q.next()) {
        ListedRegistration r;
        r.id = q.value(0).toLongLong();
        r.registeredAt = q.value(1).toLongLong();
        r.mode = q.value(2).toInt();
        r.name = StdText(q.value(3));
        r.score = q.value(4).toInt();
        r.success = q.value(5).toInt();
        r.failer = q.value(6).toInt();
        r.url = StdText(q.value(7));
        if (!q.value(8).isNull())
            r.hiddenAt = q.value(8).toLongLong();
        r.hiddenReason = StdText(q.value(9));
        r.address = AddressOfStoreKey(StdText(q.value(10)));
        rows.push_back(std::move(r));
    }
    q.finish();
    return rows;
}

std::int64_t StoreSession::CountRegistrations(const RegistrationFilter& filter) {
    ReadTransaction read(*c_);
    QSqlQuery& q = RunFiltered(*c_, filter, kCountNameRegistrations, kCountNetworkRegistrations,
                               nullptr, nullptr, {});
    const std::int64_t count = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return count;
}

std::int64_t StoreSession::HideMatching(RegistrationFilter filter, std::int64_t most,
                                        const char* action, const std::string& targets,
                                        const ModerationActor& actor) {
    filter.state = RegistrationFilter::Shown;
    std::int64_t hidden = 0;
    while (hidden < most) {
        filter.limit = int(std::min<std::int64_t>(1000, most - hidden));
        std::vector<std::int64_t> ids;
        for (const ListedRegistration& r : Registrations(filter))
            ids.push_back(r.id);
        if (ids.empty())
            break;
        const ModerationOutcome outcome = SetHidden(ids, true, actor, action, targets);
        // Each was shown when it was read; one another host hid meanwhile is not counted.
        hidden += outcome.affected;
        if (outcome.affected == 0)
            break;
    }
    return hidden;
}

std::vector<std::pair<std::string, std::int64_t>> StoreSession::ModerationTotals() {
    ReadTransaction read(*c_);
    QSqlQuery& q = c_->Run(kCountActions, {});
    std::vector<std::pair<std::string, std::int64_t>> totals;
    while (q.next())
        totals.emplace_back(StdText(q.value(0)), q.value(1).toLongLong());
    q.finish();
    return totals;
}

std::optional<std::int64_t> StoreSession::InsertBan(const char* kind, const std::string& target,
                                                    const QVariant& low, const QVariant& high,
                                                    const ModerationActor& actor) {
    std::optional<std::int64_t> id;
    WriteRetrying([&](WriteTransaction& transaction) {
        QSqlQuery& insert = c_->Run(kInsertBan, {{":kind", SqlText(kind)},
                                                 {":target", SqlText(target)},
                                                 {":low", low},
                                                 {":high", high},
                                                 {":now", qint64(actor.now)},
                                                 {":user", SqlText(actor.user)},
                                                 {":reason", SqlText(actor.reason)}});
        id = insert.next() ? std::optional(insert.value(0).toLongLong()) : std::nullopt;
        insert.finish();
        if (!id)
            return; // banned already: rolled back
        c_->Run(kLogAction, {{":now", qint64(actor.now)},
                             {":user", SqlText(actor.user)},
                             {":action", SqlText(std::string("ban-") + kind)},
                             {":targets", SqlText(target)},
                             {":reason", SqlText(actor.reason)},
                             {":affected", qint64(1)}})
            .finish();
        transaction.Commit();
    });
    return id;
}

std::optional<std::int64_t> StoreSession::BanName(const std::string& name,
                                                  const ModerationActor& actor) {
    const QVariant none(QMetaType::fromType<QString>());
    return InsertBan("name", name, none, none, actor);
}

std::optional<std::int64_t> StoreSession::BanNetwork(const std::string& network,
                                                     const std::string& low,
                                                     const std::string& high,
                                                     const ModerationActor& actor) {
    return InsertBan("address", network, SqlText(low), SqlText(high), actor);
}

ModerationOutcome StoreSession::Unban(const std::vector<std::int64_t>& ids,
                                      const ModerationActor& actor) {
    ModerationOutcome out;
    WriteRetrying([&](WriteTransaction& transaction) {
        out = {};
        std::string targets;
        for (const std::int64_t id : ids) {
            QSqlQuery& ban = c_->Run(kLockBan, {{":id", qint64(id)}});
            if (!ban.next()) {
                ban.finish();
                out.unknown.push_back(id);
                continue;
            }
            targets +=
                (targets.empty() ? "" : ", ") + StdText(ban.value(0)) + " " + StdText(ban.value(1));
            ban.finish();
            c_->Run(kDeleteBan, {{":id", qint64(id)}}).finish();
            ++out.affected;
        }
        if (!out.unknown.empty()) {
            out.affected = 0;
            return; // rolled back
        }
        c_->Run(kLogAction, {{":now", qint64(actor.now)},
                             {":user", SqlText(actor.user)},
                             {":action", SqlText("unban")},
                             {":targets", SqlText(targets)},
                             {":reason", SqlText(actor.reason)},
                             {":affected", qint64(out.affected)}})
            .finish();
        transaction.Commit();
    });
    return out;
}

std::vector<BanEntry> StoreSession::Bans() {
    ReadTransaction read(*c_);
    QSqlQuery& q = c_->Run(kSelectBans, {});
    std::vector<BanEntry> bans;
    while (q.next())
        bans.push_back({q.value(0).toLongLong(), q.value(3).toLongLong(), StdText(q.value(1)),
                        StdText(q.value(2)), StdText(q.value(4)), StdText(q.value(5))});
    q.finish();
    return bans;
}

std::int64_t StoreSession::EraseAddresses(std::int64_t before, int rows) {
    WriteTransaction transaction(*c_, store_.writeMutex_);
    QSqlQuery& erase = c_->Run(kEraseAddresses, {{":before", qint64(before)}, {":rows", rows}});
    const std::int64_t erased = erase.numRowsAffected();
    erase.finish();
    transaction.Commit();
    return erased;
}

std::vector<ModerationEntry> StoreSession::ModerationLog(int limit) {
    ReadTransaction read(*c_);
    QSqlQuery& q = c_->Run(kSelectLog, {{":limit", limit}});
    std::vector<ModerationEntry> entries;
    while (q.next())
        entries.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(),
                           q.value(6).toLongLong(), StdText(q.value(2)), StdText(q.value(3)),
                           StdText(q.value(4)), StdText(q.value(5))});
    q.finish();
    return entries;
}
