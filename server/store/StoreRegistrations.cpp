// SPDX-License-Identifier: MIT
// The registrations written: each with its limits (token buckets), its ban check and the
// boards it raises, and its ranks as it was written. The SQL texts are in
// RegistrationStatements.h and BoardStatements.h.
#include "server/store/StoreRegistrations.h"

#include "server/store/BoardStatements.h"
#include "server/store/GroupWriter.h"
#include "server/store/Periods.h"
#include "server/store/RegistrationStatements.h"
#include "server/store/StoreConnection.h"

#include "server/common/ClientAddress.h"

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <array>

using namespace statements;
using Binding = StoreConnection::Binding;

namespace {

constexpr std::array<Period, 3> kPeriods = {Period::All, Period::Week, Period::Today};

// Stores a registration unless the same one is there already: its row's id is the query's
// one row, none when it was there.
// `address` is the client's store key (AddressStoreKey), or none.
QSqlQuery& insertRegistration(StoreConnection& c, const NewRegistration& r, std::int64_t now,
                              const QVariant& address) {
    return c.run(kInsertRegistration, {{":mode", r.mode},
                                       {":name", sqlText(r.name)},
                                       {":url", sqlText(r.url)},
                                       {":record", sqlText(r.record)},
                                       {":score", r.score},
                                       {":success", r.success},
                                       {":failer", r.failer},
                                       {":speed", sqlText(r.speed)},
                                       {":played_at", sqlText(r.playedAt)},
                                       {":now", qint64(now)},
                                       {":address", address}});
}

// A client's address as a registration keeps it: its store key, NULL when it is none.
QVariant storedAddress(const std::string& client) {
    const std::string key = addressStoreKey(client);
    return key.empty() ? QVariant(QMetaType::fromType<QString>()) : sqlText(key);
}

} // namespace

// The registration's name on the boards of its moment: a first row, or a better score, counted
// in the board's scores. Where another writer puts the name's first row on a board at the same
// time, its row is read again once that writer is done, and raised from there.
void StoreRegistrations::raiseBoards(const NewRegistration& r, std::int64_t id, std::int64_t now) {
    for (Period period : kPeriods) {
        const BoardKey board = boardAt(period, now);
        const QVariant p = int(board.period), start = qint64(board.start), name = sqlText(r.name);
        const Binding m{":mode", r.mode}, onPeriod{":period", p}, onStart{":start", start};
        for (int attempt = 0;; ++attempt) {
            QSqlQuery& own = c.run(kFindOwnBest, {m, onPeriod, onStart, {":name", name}});
            const bool listed = own.next();
            const int before = listed ? own.value(0).toInt() : 0;
            own.finish();
            if (listed) {
                if (before < r.score) {
                    c.run(kRaiseBest, {m,
                                       onPeriod,
                                       onStart,
                                       {":name", name},
                                       {":score", r.score},
                                       {":id", qint64(id)}})
                        .finish();
                    c.run(kCountScore, {m, onPeriod, onStart, {":score", r.score}}).finish();
                    c.run(kUncountScore, {m, onPeriod, onStart, {":score", before}}).finish();
                    c.run(kDropScore, {m, onPeriod, onStart, {":score", before}}).finish();
                }
                break;
            }
            QSqlQuery& insert = c.run(
                kInsertBest,
                {m, onPeriod, onStart, {":name", name}, {":score", r.score}, {":id", qint64(id)}});
            const bool inserted = insert.next();
            insert.finish();
            if (inserted) {
                c.run(kCountScore, {m, onPeriod, onStart, {":score", r.score}}).finish();
                break;
            }
            if (attempt > 0)
                throw StoreError("a name's row on a board is neither there nor insertable");
        }
    }
}

// Takes a registration from a bucket that lets `allowance` through at once and refills over
// `span` seconds: 0 when it had room (and has one less now), else the seconds until it has.
std::int64_t StoreRegistrations::take(const std::string& subject, std::int64_t span, int allowance,
                                      std::int64_t now) {
    const std::int64_t spanMs = span * 1000, nowMs = now * 1000;
    // Each registration moves the moment the bucket is full again on by this much; rounded up,
    // so that no more than the allowance gets through in a span.
    const std::int64_t step = (spanMs + allowance - 1) / std::max(allowance, 1);
    const Binding key{":subject", sqlText(subject)}, spanValue{":span", qint64(span)};
    for (int attempt = 0;; ++attempt) {
        QSqlQuery& find = c.run(kFindLimit, {key, spanValue});
        const bool known = find.next();
        const std::int64_t fullAt = known ? find.value(0).toLongLong() : nowMs;
        find.finish();
        const std::int64_t from = std::max(fullAt, nowMs);
        if (from + step - nowMs > spanMs)
            return std::max<std::int64_t>(1, (from + step - spanMs - nowMs + 999) / 1000);
        if (known) {
            c.run(kMoveLimit, {{":full_at", qint64(from + step)}, key, spanValue}).finish();
            return 0;
        }
        QSqlQuery& insert =
            c.run(kInsertLimit, {key, spanValue, {":full_at", qint64(from + step)}});
        const bool inserted = insert.next();
        insert.finish();
        if (inserted)
            return 0;
        // Another writer put the bucket there meanwhile: read it again, now that it is done.
        if (attempt > 0)
            throw StoreError("a bucket is neither there nor insertable");
    }
}

// One registration within the transaction of its group: under a savepoint, so that a refusal
// takes back its own statements only.
RegisterOutcome StoreRegistrations::registerInTransaction(const WriteJob& job) {
    const NewRegistration& r = *job.registration;
    const std::int64_t now = job.now;
    RegisterOutcome out;
    c.exec(QStringLiteral("SAVEPOINT registration"));

    const QVariant storedAddress = ::storedAddress(*job.client);
    QSqlQuery& insert = insertRegistration(c, r, now, storedAddress);
    const bool stored = insert.next();
    if (stored)
        out.id = insert.value(0).toLongLong();
    insert.finish();

    if (!stored) {
        // Already there: a reload. It counts against no quota and changes nothing.
        c.exec(QStringLiteral("RELEASE SAVEPOINT registration"));
        QSqlQuery& find =
            c.run(kFindRegistration,
                  {{":mode", r.mode}, {":name", sqlText(r.name)}, {":record", sqlText(r.record)}});
        if (!find.next())
            throw StoreError("a registration that conflicted is not there");
        out.outcome = StoreOutcome::Duplicate;
        out.id = find.value(0).toLongLong();
        out.score = find.value(1).toInt();
        out.registeredAt = find.value(2).toLongLong();
        find.finish();
        out.ranks = ranks(r.mode, out.score, r.name, out.registeredAt);
        return out;
    }
    out.score = r.score;
    out.registeredAt = now;

    // A banned name, or an address in a banned network: refused, and nothing of it kept.
    const auto refuse = [this, &out](StoreOutcome refusal) {
        c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT registration"));
        c.exec(QStringLiteral("RELEASE SAVEPOINT registration"));
        out.outcome = refusal;
        out.id = 0;
        return out;
    };
    if (c.count(kFindBan, {{":name", sqlText(r.name)}, {":address", storedAddress}}) > 0)
        return refuse(StoreOutcome::Banned);

    // The buckets: the address's for a minute and for a day, the name's for a day. The first
    // that has no room refuses, and takes back what the others were given.
    const StoreLimits& quota = store.quota();
    std::string address = addressLimitKey(*job.client);
    if (address.empty())
        address = *job.client;
    const struct {
        std::string subject;
        std::int64_t span;
        int allowance;
        StoreOutcome refusal;
    } buckets[] = {
        {"addr " + address, 60, quota.perMinute, StoreOutcome::MinuteQuota},
        {"addr " + address, 86400, quota.perDay, StoreOutcome::DayQuota},
        {"name " + r.name, 86400, quota.perName, StoreOutcome::NameQuota},
    };
    for (const auto& bucket : buckets) {
        const std::int64_t wait = take(bucket.subject, bucket.span, bucket.allowance, now);
        if (wait > 0) {
            out.retryAfter = wait;
            return refuse(bucket.refusal);
        }
    }
    raiseBoards(r, out.id, now);
    c.exec(QStringLiteral("RELEASE SAVEPOINT registration"));
    out.outcome = StoreOutcome::Stored;
    out.ranks = ranks(r.mode, r.score, r.name, now);
    return out;
}

void StoreRegistrations::writeGroup(const std::vector<WriteJob*>& jobs) {
    bool stored = false;
    // Where writers run side by side, the database may turn one of two back that waited on
    // each other: it goes again from the start, a few times.
    const int attempts = store.dialect().serializeWrites ? 1 : 5;
    for (int attempt = 1;; ++attempt) {
        try {
            stored = false;
            WriteTransaction transaction(c, writeMutex());
            for (WriteJob* job : jobs) {
                job->outcome = registerInTransaction(*job);
                stored = stored || job->outcome.outcome == StoreOutcome::Stored;
            }
            transaction.commit();
            break;
        } catch (const StoreError& e) {
            if (e.retryable() && attempt < attempts) {
                c.trust();
                continue;
            }
            for (WriteJob* job : jobs)
                job->error = std::current_exception();
            return;
        } catch (...) {
            // Nothing of the group is stored: every one of them hears so.
            for (WriteJob* job : jobs)
                job->error = std::current_exception();
            return;
        }
    }
    if (stored)
        moved();
}

RegisterOutcome StoreRegistrations::add(const NewRegistration& r, const std::string& client,
                                        std::int64_t now) {
    WriteJob job{&r, &client, now, {}, {}, false};
    if (store.dialect().serializeWrites)
        writer()->submit(job);
    else
        writeGroup({&job});
    if (job.error)
        std::rethrow_exception(job.error);
    return job.outcome;
}

void StoreRegistrations::import(const std::vector<NewRegistration>& registrations,
                                const std::vector<std::int64_t>& times) {
    WriteTransaction transaction(c, writeMutex());
    for (std::size_t i = 0; i < registrations.size(); ++i) {
        const NewRegistration& r = registrations[i];
        const std::int64_t now = times.at(i);
        QSqlQuery& insert = insertRegistration(c, r, now, storedAddress({}));
        const bool stored = insert.next();
        const std::int64_t id = stored ? insert.value(0).toLongLong() : 0;
        insert.finish();
        if (stored)
            raiseBoards(r, id, now);
    }
    transaction.commit();
    moved();
}

std::array<std::int64_t, 3> StoreRegistrations::ranks(int mode, std::int32_t score,
                                                      const std::string& name, std::int64_t at) {
    const BoardKey today = boardAt(Period::Today, at), week = boardAt(Period::Week, at),
                   all = boardAt(Period::All, at);
    QSqlQuery& q = c.run(kCountAboveOnBoards, {{":mode", mode},
                                               {":score", score},
                                               {":name", sqlText(name)},
                                               {":today", int(today.period)},
                                               {":today_start", qint64(today.start)},
                                               {":week", int(week.period)},
                                               {":week_start", qint64(week.start)},
                                               {":all", int(all.period)},
                                               {":all_start", qint64(all.start)}});
    if (!q.next())
        throw StoreError("the ranks of a registration gave no row");
    const std::array<std::int64_t, 3> ranks = {
        1 + q.value(0).toLongLong(), 1 + q.value(1).toLongLong(), 1 + q.value(2).toLongLong()};
    q.finish();
    return ranks;
}
