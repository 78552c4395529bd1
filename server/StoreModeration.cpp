// SPDX-License-Identifier: MIT
// The store's moderation: registrations hidden from the boards and shown again, each name's
// rows there made its best shown registration once more, the log of every action, and the
// listings a host reads. The SQL texts are in StoreStatements.h.
#include "server/Store.h"
#include "server/StoreConnection.h"
#include "server/StoreStatements.h"

#include <QSqlQuery>
#include <QVariant>
#include <set>
#include <tuple>

using namespace statements;
using Binding = StoreConnection::Binding;

namespace {

// One registration counts on one board of each of these periods; SetHidden walks the list to
// collect them. The order here doesn't matter, since the set there sorts the boards.
constexpr Period kPeriods[] = {Period::All, Period::Week, Period::Today};

// Keeps the order and any repeats: 3, 7, 7 becomes "3 7 7", and an empty list an empty text.
std::string JoinIds(const std::vector<std::int64_t>& ids) {
    std::string text;
    for (const std::int64_t id : ids)
        text += (text.empty() ? "" : " ") + std::to_string(id);
    return text;
}

} // namespace

// The name's row on a board made what a rebuild from the registrations would make it: its best
// shown registration stored in the board's span, the earliest of equal scores (a later one
// never takes an equal score's place), or no row. The counts per score follow.
void StoreSession::Rebest(int mode, BoardKey board, const std::string& name) {
    // Works in three steps: read the row the board has now, find the row it should have, then
    // write the difference and carry it into the counts per score. It must run inside the caller's
    // write transaction, after the registrations were changed.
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

    // The row already points at the right registration, so the counts must stay as they are too.
    // This is what makes a repeated call harmless. With neither a row nor a shown registration,
    // the branches below all fall through and nothing is written.
    if (listed && shown && id == beforeId)
        return;
    if (listed && shown)
        c_->Run(kRaiseBest, {m, p, start, n, {":score", score}, {":id", qint64(id)}}).finish();
    else if (listed)
        c_->Run(kDropBest, {m, p, start, n}).finish();
    else if (shown) {
        // The statement gives back a row only if it inserted one.
        QSqlQuery& insert =
            c_->Run(kInsertBest, {m, p, start, n, {":score", score}, {":id", qint64(id)}});
        const bool inserted = insert.next();
        insert.finish();
        // A registration of the name put its row there meanwhile: from that row, now locked.
        if (!inserted) {
            // No count has been touched yet, so starting over counts nothing twice. The new pass
            // finds the row listed and takes the raise, drop or return path.
            Rebest(mode, board, name);
            return;
        }
    }
    // If the name falls from 500 to 300, the count for 300 goes up and the one for 500 down.
    // Counting up comes first, so when another registration with the same score takes over, that
    // score's count ends where it began without dipping in between.
    if (shown)
        c_->Run(kCountScore, {m, p, start, {":score", score}}).finish();
    if (listed) {
        c_->Run(kUncountScore, {m, p, start, {":score", before}}).finish();
        c_->Run(kDropScore, {m, p, start, {":score", before}}).finish();
    }
}

// A registration as it stood when its row was read, before the action changes it. Moderate fills
// it by position, so the order of the fields matters.
struct StoreSession::Moderated {
    std::int64_t id = 0;
    int mode = 4;
    std::string name, url;
    std::int64_t registeredAt = 0;
    bool hidden = false;
};

// The frame shared by all actions: `change` is called for each registration found and tells
// whether it altered anything, `after` runs once when all are done and may be empty. Changes,
// boards and log entry are committed together or not at all. Both callbacks can run again on a
// retry, so they must bear repetition.
ModerationOutcome StoreSession::Moderate(const char* action, const std::vector<std::int64_t>& ids,
                                         const ModerationActor& actor,
                                         const std::function<bool(const Moderated&)>& change,
                                         const std::function<void()>& after) {
    // Where writes are serialized, a failure is thrown at once; elsewhere the fifth failed attempt
    // is the last.
    const int attempts = store_.dialect_.serializeWrites ? 1 : 5;
    for (int attempt = 1;; ++attempt) {
        try {
            // Declared inside the loop so that a retry starts with no ids and a count of zero.
            ModerationOutcome out;
            WriteTransaction transaction(*c_, store_.writeMutex_);
            for (const std::int64_t id : ids) {
                QSqlQuery& row = c_->Run(kLockRegistration, {{":id", qint64(id)}});
                if (!row.next()) {
                    row.finish();
                    // The loop goes on, so the caller learns of all unknown ids at once.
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
                // After an unknown id the rest are only looked up, as the work will be undone
                // anyway. For 5, 9, 12 with 9 unknown, 5 is changed, 12 is not, and the result is
                // 0 affected with 9 unknown.
                if (out.unknown.empty() && change(r))
                    ++out.affected;
            }
            if (!out.unknown.empty())
                return {0, out.unknown}; // rolled back
            if (after)
                after();
            // Logged even when nothing was affected, with all the ids asked for.
            c_->Run(kLogAction, {{":now", qint64(actor.now)},
                                 {":user", SqlText(actor.user)},
                                 {":action", SqlText(action)},
                                 {":targets", SqlText(JoinIds(ids))},
                                 {":reason", SqlText(actor.reason)},
                                 {":affected", qint64(out.affected)}})
                .finish();
            transaction.Commit();
            // Only after the commit: moved earlier, a reader could take the old rows for the new
            // generation.
            store_.generation_.fetch_add(1, std::memory_order_acq_rel);
            return out;
        } catch (const StoreError& e) {
            // Turned back where it met a registration's writer: from the start again.
            if (!e.Retryable() || attempt >= attempts)
                throw;
            c_->Trust();
        }
    }
}

ModerationOutcome StoreSession::SetHidden(const std::vector<std::int64_t>& ids, bool hidden,
                                          const ModerationActor& actor) {
    // The boards to make again, in the order a registration locks a name's rows.
    std::set<std::tuple<int, std::string, int, std::int64_t>> boards;
    const auto change = [&](const Moderated& r) {
        // Already in the wanted state: it isn't counted, and a hidden registration keeps its first
        // time and reason. An id given twice therefore counts once.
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
            // The boards follow from when the registration was stored, not from when the host
            // acts, so hiding an old one remakes the boards of its own day and week. Two
            // registrations of one name, mode and day share three entries in the set.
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
    return Moderate(hidden ? "hide" : "unhide", ids, actor, change, after);
}

ModerationOutcome StoreSession::ClearUrl(const std::vector<std::int64_t>& ids,
                                         const ModerationActor& actor) {
    // No board needs remaking, because Rebest writes only a score and an id there. The generation
    // still moves, so lists read with the old address count as out of date.
    return Moderate("clear-url", ids, actor,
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
    return SetHidden(ids, true, actor);
}

ModerationOutcome StoreSession::Unhide(const std::vector<std::int64_t>& ids,
                                       const ModerationActor& actor) {
    return SetHidden(ids, false, actor);
}

std::vector<ListedRegistration> StoreSession::Registrations(const RegistrationFilter& filter) {
    ReadTransaction read(*c_);
    const Binding state{":state", int(filter.state)}, limit{":limit", filter.limit};
    QSqlQuery& q = filter.name.empty() ? c_->Run(kSelectRegistrations, {state, limit})
                                       : c_->Run(kSelectNameRegistrations,
                                                 {state, limit, {":name", SqlText(filter.name)}});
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
        // A registration that is shown has null here and keeps the field's default.
        if (!q.value(8).isNull())
            r.hiddenAt = q.value(8).toLongLong();
        r.hiddenReason = StdText(q.value(9));
        rows.push_back(std::move(r));
    }
    // Finished before `read` goes out of scope and ends the transaction.
    q.finish();
    return rows;
}

std::vector<ModerationEntry> StoreSession::ModerationLog(int limit) {
    ReadTransaction read(*c_);
    QSqlQuery& q = c_->Run(kSelectLog, {{":limit", limit}});
    std::vector<ModerationEntry> entries;
    // Column 6 comes third because the braces follow the entry's field order, not the query's; a
    // change to either must be matched here.
    while (q.next())
        entries.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(),
                           q.value(6).toLongLong(), StdText(q.value(2)), StdText(q.value(3)),
                           StdText(q.value(4)), StdText(q.value(5))});
    q.finish();
    return entries;
}
