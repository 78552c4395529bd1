// SPDX-License-Identifier: MIT
#include "server/Store.h"

#include "server/ClientAddress.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <map>
#include <sqlite3.h>

namespace {

// The statements, prepared once per connection.
enum Statement : std::size_t {
    InsertRegistration,
    FindRegistration,
    FindLimit,
    InsertLimit,
    MoveLimit,
    ExpireLimits,
    FindOwnBest,
    InsertBest,
    RaiseBest,
    CountScore,
    UncountScore,
    DropScore,
    CountAbove,
    FindBest,
    SelectAfter,
    SelectBefore,
    SumAbove,
    ScoreCounts,
    CountBoard,
    StatementCount
};

// A board's rows are read in the list's order from a position, as two ranges of the board's
// index: the rest of the position's score after its registration, then the lower scores (or,
// going up, the rest of the score before it, then the higher ones). Each range stops at the
// number of rows wanted, so a page deep down costs what a page at the top does.
#define BOARD_ROW_COLUMNS                                                                          \
    "b.registration_id, b.name, r.url, b.score, r.speed, r.success, r.failer, r.registered_at "
#define ON_BOARD "mode = ? AND board_period = ? AND board_start = ? "

const std::array<const char*, StatementCount> kStatements = {
    // InsertRegistration: nothing when the same registration is stored already.
    "INSERT INTO registration (mode, name, url, record, score, success, failer, speed, "
    "played_at, registered_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (mode, name, record) DO NOTHING RETURNING id",
    // FindRegistration
    "SELECT id, score, registered_at FROM registration WHERE mode = ? AND name = ? AND record = ?",
    // FindLimit: a bucket, kept from other writers until the commit.
    "SELECT full_at FROM rate_limit WHERE subject = ? AND span_seconds = ?{{for_update}}",
    // InsertLimit: a bucket's first row; nothing where another writer has just put it there.
    "INSERT INTO rate_limit (subject, span_seconds, full_at) VALUES (?, ?, ?) "
    "ON CONFLICT (subject, span_seconds) DO NOTHING RETURNING full_at",
    // MoveLimit
    "UPDATE rate_limit SET full_at = ? WHERE subject = ? AND span_seconds = ?",
    // ExpireLimits: buckets full again for a while, which no one is likely to hold.
    "DELETE FROM rate_limit WHERE full_at < ?",
    // FindOwnBest: a name's best score on a board, kept from other writers until the commit.
    "SELECT score FROM best WHERE mode = ? AND board_period = ? AND board_start = ? AND name = ?"
    "{{for_update}}",
    // InsertBest: a name's first row on a board; nothing where another writer has just put
    // one there.
    "INSERT INTO best (mode, board_period, board_start, name, score, registration_id) "
    "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (mode, board_period, board_start, name) DO NOTHING "
    "RETURNING score",
    // RaiseBest: a better score for a name on a board (its row locked by FindOwnBest).
    "UPDATE best SET score = ?, registration_id = ? "
    "WHERE mode = ? AND board_period = ? AND board_start = ? AND name = ?",
    // CountScore: one name more with this best score on the board.
    "INSERT INTO board_score (mode, board_period, board_start, score, names) "
    "VALUES (?, ?, ?, ?, 1) ON CONFLICT (mode, board_period, board_start, score) "
    "DO UPDATE SET names = board_score.names + 1",
    // UncountScore: one name less.
    "UPDATE board_score SET names = names - 1 WHERE " ON_BOARD "AND score = ?",
    // DropScore: a score no name holds any more.
    "DELETE FROM board_score WHERE " ON_BOARD "AND score = ? AND names = 0",
    // CountAbove: other names with a higher best score: the names of every higher score, less
    // the name's own.
    "SELECT (SELECT COALESCE(SUM(names), 0) FROM board_score WHERE mode = ? AND board_period = ? "
    "AND board_start = ? AND score > ?) - (SELECT COUNT(*) FROM best WHERE mode = ? "
    "AND board_period = ? AND board_start = ? AND name = ? AND score > ?)",
    // FindBest
    "SELECT " BOARD_ROW_COLUMNS "FROM best b JOIN registration r ON r.id = b.registration_id "
    "WHERE b.mode = ? AND b.board_period = ? AND b.board_start = ? AND b.name = ?",
    // SelectAfter: (board, score, id, rows), (board, score, rows), the page's length, the rows
    // skipped.
    "SELECT " BOARD_ROW_COLUMNS "FROM (SELECT * FROM ("
    "  SELECT * FROM (SELECT score, registration_id, name FROM best WHERE " ON_BOARD
    "    AND score = ? AND registration_id > ? ORDER BY registration_id LIMIT ?) AS tie"
    "  UNION ALL"
    "  SELECT * FROM (SELECT score, registration_id, name FROM best WHERE " ON_BOARD
    "    AND score < ? ORDER BY score DESC, registration_id LIMIT ?) AS lower_scores"
    ") AS ahead ORDER BY score DESC, registration_id LIMIT ? OFFSET ?) AS b "
    "JOIN registration r ON r.id = b.registration_id ORDER BY b.score DESC, b.registration_id",
    // SelectBefore: (board, score, id, rows), (board, score, rows), the rows wanted; nearest
    // first.
    "SELECT " BOARD_ROW_COLUMNS "FROM (SELECT * FROM ("
    "  SELECT * FROM (SELECT score, registration_id, name FROM best WHERE " ON_BOARD
    "    AND score = ? AND registration_id < ? ORDER BY registration_id DESC LIMIT ?) AS tie"
    "  UNION ALL"
    "  SELECT * FROM (SELECT score, registration_id, name FROM best WHERE " ON_BOARD
    "    AND score > ? ORDER BY score, registration_id DESC LIMIT ?) AS higher_scores"
    ") AS behind ORDER BY score, registration_id DESC LIMIT ?) AS b "
    "JOIN registration r ON r.id = b.registration_id ORDER BY b.score, b.registration_id DESC",
    // SumAbove: the names with a higher best score than the given one.
    "SELECT COALESCE(SUM(names), 0) FROM board_score WHERE " ON_BOARD "AND score > ?",
    // ScoreCounts: the names of each score from the lowest to the highest given.
    "SELECT score, names FROM board_score WHERE " ON_BOARD "AND score >= ? AND score <= ?",
    // CountBoard
    "SELECT COUNT(*) FROM best WHERE " ON_BOARD,
};

#undef BOARD_ROW_COLUMNS
#undef ON_BOARD

// Connection names are Qt SQL's, one registry per process: numbered across every store.
std::atomic<std::uint64_t> gConnections{0};

QString ConnectionName(std::uint64_t n) {
    return QStringLiteral("zanmira-ranking-%1").arg(n);
}

QString Describe(const QSqlError& e) {
    return e.text().isEmpty() ? QStringLiteral("unknown database error") : e.text();
}

[[noreturn]] void Fail(const QString& what, const QSqlError& e, bool retryable = false) {
    throw StoreError((what + QStringLiteral(": ") + Describe(e)).toStdString(), retryable);
}

QVariant Text(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string StdText(const QVariant& v) {
    return v.toString().toStdString();
}

constexpr std::array<Period, 3> kPeriods = {Period::All, Period::Week, Period::Today};

// The migrations compiled in: ":/zanmira-ranking/sql/NNNN_what.sql", in the order of NNNN.
std::map<int, QString> Migrations() {
    std::map<int, QString> out;
    const QDir dir(QStringLiteral(":/zanmira-ranking/sql"));
    static const QRegularExpression name(QStringLiteral("^(\\d{4})_[a-z0-9_]+\\.sql$"));
    for (const QString& file : dir.entryList(QDir::Files)) {
        const auto match = name.match(file);
        if (match.hasMatch())
            out.emplace(match.captured(1).toInt(), dir.filePath(file));
    }
    return out;
}

// The statements of a migration: each ends with ";" at the end of a line.
QStringList SplitStatements(const QString& text) {
    QStringList out;
    QString current;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("--")) || trimmed.isEmpty())
            continue;
        current += line + QLatin1Char('\n');
        if (trimmed.endsWith(QLatin1Char(';'))) {
            out << current.trimmed().chopped(1);
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

} // namespace

struct StoreSession::Impl {
    QString name;
    const SqlDialect* dialect = nullptr;
    QSqlDatabase db;
    std::array<std::optional<QSqlQuery>, StatementCount> prepared;
    bool suspect = false;
    // The statements' time limit, and when the statement running now is cut off (SQLite: the
    // progress handler looks; PostgreSQL watches its own statement_timeout).
    std::chrono::milliseconds limit{0};
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

    [[noreturn]] void Failed(const QString& what, const QSqlError& e) {
        suspect = true;
        Fail(what, e, dialect->retryable(e));
    }

    // The next statement, and the reading of its rows, may take `limit` from now.
    void Limited() {
        if (limit.count() > 0)
            deadline = std::chrono::steady_clock::now() + limit;
    }

    QSqlQuery& Prepared(Statement s, std::initializer_list<QVariant> values) {
        auto& q = prepared[s];
        if (!q) {
            q.emplace(db);
            q->setForwardOnly(true);
            if (!q->prepare(dialect->Fill(QString::fromUtf8(kStatements[s])))) {
                const QSqlError error = q->lastError();
                q.reset();
                Failed(QStringLiteral("preparing a statement"), error);
            }
        }
        int i = 0;
        for (const QVariant& v : values)
            q->bindValue(i++, v);
        Limited();
        if (!q->exec())
            Failed(QStringLiteral("running a statement"), q->lastError());
        return *q;
    }

    // A statement of the store's own making (transactions, savepoints, migrations): not cut
    // off, as the end of a transaction must not be.
    void Exec(const QString& sql) {
        deadline = std::chrono::steady_clock::time_point::max();
        QSqlQuery q(db);
        if (!q.exec(sql))
            Failed(QStringLiteral("running \"%1\"").arg(sql), q.lastError());
    }

    std::int64_t Count(Statement s, std::initializer_list<QVariant> values) {
        QSqlQuery& q = Prepared(s, values);
        const std::int64_t n = q.next() ? q.value(0).toLongLong() : 0;
        q.finish();
        return n;
    }
};

namespace {

// SQLite asks this every thousand steps of a statement: non-zero cuts it off, and the
// statement fails as interrupted.
int PastDeadline(void* impl) {
    const auto* d = static_cast<const StoreSession::Impl*>(impl);
    return std::chrono::steady_clock::now() > d->deadline ? 1 : 0;
}

// A transaction that only reads, all of it at one moment of the database.
class ReadTransaction {
public:
    ReadTransaction(StoreSession::Impl& d, const SqlDialect& dialect) : d_(d) {
        d_.Exec(dialect.beginRead);
    }
    ~ReadTransaction() {
        d_.deadline = std::chrono::steady_clock::time_point::max();
        QSqlQuery q(d_.db);
        q.exec(QStringLiteral("ROLLBACK"));
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    StoreSession::Impl& d_;
};

// A write transaction that rolls back unless committed.
class WriteTransaction {
public:
    WriteTransaction(StoreSession::Impl& d, const SqlDialect& dialect, std::mutex& mutex)
        : d_(d), lock_(mutex, std::defer_lock) {
        if (dialect.serializeWrites)
            lock_.lock();
        d_.Exec(dialect.beginWrite);
        open_ = true;
    }
    ~WriteTransaction() {
        if (open_) {
            d_.deadline = std::chrono::steady_clock::time_point::max();
            QSqlQuery q(d_.db);
            q.exec(QStringLiteral("ROLLBACK"));
        }
    }
    void Commit() {
        d_.Exec(QStringLiteral("COMMIT"));
        open_ = false;
    }
    void Rollback() {
        open_ = false;
        d_.Exec(QStringLiteral("ROLLBACK"));
    }

private:
    StoreSession::Impl& d_;
    std::unique_lock<std::mutex> lock_;
    bool open_ = false;
};

} // namespace

// --- Store --------------------------------------------------------------------------------------

namespace {

DatabaseLocation Location(const QString& text) {
    QString error;
    const auto location = ParseDatabaseLocation(text, {}, &error);
    if (!location)
        throw StoreError(error.toStdString());
    return *location;
}

} // namespace

Store::Store(const QString& location, StoreLimits quota) : Store(Location(location), quota) {}

Store::Store(const DatabaseLocation& location, StoreLimits quota)
    : location_(location), dialect_(SqlDialect::For(location)), quota_(quota) {
    if (!QSqlDatabase::isDriverAvailable(dialect_.driver))
        throw StoreError("the Qt SQL driver " + dialect_.driver.toStdString() +
                         " is not installed");
    auto session = OpenSession();
    Migrate(*session);
}

Store::~Store() {
    {
        const std::lock_guard lock(queueMutex_);
        stopWriter_ = true;
    }
    queued_.notify_all();
    if (writer_.joinable())
        writer_.join();
}

void Store::Submit(WriteJob& job) {
    std::unique_lock lock(queueMutex_);
    if (!writer_.joinable())
        writer_ = std::thread([this] { WriteQueued(); });
    queue_.push_back(&job);
    queued_.notify_one();
    written_.wait(lock, [&job] { return job.done; });
}

void Store::WriteQueued() {
    std::unique_ptr<StoreSession> session;
    std::unique_lock lock(queueMutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopWriter_ || !queue_.empty(); });
        if (queue_.empty())
            break;
        const std::size_t n = std::min(queue_.size(), kMostInGroup);
        std::vector<WriteJob*> group(queue_.begin(), queue_.begin() + std::ptrdiff_t(n));
        queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(n));
        lock.unlock();
        try {
            if (!session)
                session = OpenSession();
            session->RunGroup(group);
        } catch (...) {
            // The writer's connection could not be opened: the group hears so, and the next
            // group tries again.
            for (WriteJob* job : group)
                job->error = std::current_exception();
        }
        lock.lock();
        for (WriteJob* job : group)
            job->done = true;
        written_.notify_all();
    }
    lock.unlock();
    session.reset();
}

std::unique_ptr<StoreSession> Store::OpenSession() {
    return std::unique_ptr<StoreSession>(new StoreSession(*this, ConnectionName(++gConnections)));
}

void Store::Migrate(StoreSession& session) {
    auto& d = *session.d_;
    WriteTransaction transaction(d, dialect_, writeMutex_);
    if (!dialect_.unlimitedTransaction.isEmpty())
        d.Exec(dialect_.unlimitedTransaction);
    if (!dialect_.migrationLock.isEmpty())
        d.Exec(dialect_.migrationLock);
    d.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, "
                          "applied_at BIGINT NOT NULL)"));
    QSqlQuery q(d.db);
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")))
        Fail(QStringLiteral("reading the schema version"), q.lastError());
    int version = q.next() ? q.value(0).toInt() : 0;
    q.finish();

    const auto migrations = Migrations();
    const int known = migrations.empty() ? 0 : migrations.rbegin()->first;
    if (version > known)
        throw StoreError("the database's schema (version " + std::to_string(version) +
                         ") is newer than this program (version " + std::to_string(known) + ")");
    for (const auto& [number, path] : migrations) {
        if (number <= version)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw StoreError("cannot read the migration " + path.toStdString());
        const QString sql = dialect_.Fill(QString::fromUtf8(file.readAll()));
        for (const QString& statement : SplitStatements(sql))
            d.Exec(statement);
        QSqlQuery record(d.db);
        record.prepare(
            QStringLiteral("INSERT INTO schema_version (version, applied_at) VALUES (?, ?)"));
        record.addBindValue(number);
        record.addBindValue(QDateTime::currentSecsSinceEpoch());
        if (!record.exec())
            Fail(QStringLiteral("recording the schema version"), record.lastError());
        version = number;
    }
    transaction.Commit();
    schemaVersion_ = version;
}

// --- StoreSession -------------------------------------------------------------------------------

StoreSession::StoreSession(Store& store, const QString& connectionName)
    : store_(store), d_(std::make_unique<Impl>()) {
    d_->name = connectionName;
    d_->dialect = &store.dialect_;
    d_->db = QSqlDatabase::addDatabase(store.dialect_.driver, connectionName);
    store.dialect_.configure(d_->db, store.location_);
    if (!d_->db.open()) {
        const QSqlError error = d_->db.lastError();
        d_->db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        Fail(QStringLiteral("opening the database %1").arg(store.location_.Describe()), error);
    }
    try {
        for (const QString& statement : store.dialect_.sessionSetup)
            d_->Exec(statement);
        d_->limit = std::chrono::milliseconds(std::max(0, store.quota_.statementMs));
        if (!store.dialect_.statementLimit.isEmpty()) {
            d_->Exec(store.dialect_.statementLimit.arg(d_->limit.count()));
        } else {
            const QVariant handle = d_->db.driver()->handle();
            if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
                throw StoreError("the SQLite connection gives no handle for its time limit");
            auto* sqlite = *static_cast<sqlite3* const*>(handle.data());
            if (!sqlite)
                throw StoreError("the SQLite connection gives no handle for its time limit");
            sqlite3_progress_handler(sqlite, 1000, PastDeadline, d_.get());
        }
    } catch (...) {
        d_->db.close();
        d_->db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
}

StoreSession::~StoreSession() {
    for (auto& q : d_->prepared)
        q.reset();
    d_->db.close();
    d_->db = QSqlDatabase();
    QSqlDatabase::removeDatabase(d_->name);
}

// The registration's name on the boards of its moment: a first row, or a better score, counted
// in the board's scores. Where another writer puts the name's first row on a board at the same
// time, its row is read again once that writer is done, and raised from there.
void StoreSession::RaiseBoards(const NewRegistration& r, std::int64_t id, std::int64_t now) {
    Impl& d = *d_;
    for (Period period : kPeriods) {
        const BoardKey board = BoardAt(period, now);
        const QVariant p = int(board.period), start = qint64(board.start), name = Text(r.name);
        for (int attempt = 0;; ++attempt) {
            QSqlQuery& own = d.Prepared(FindOwnBest, {r.mode, p, start, name});
            const bool listed = own.next();
            const int before = listed ? own.value(0).toInt() : 0;
            own.finish();
            if (listed) {
                if (before < r.score) {
                    d.Prepared(RaiseBest, {r.score, qint64(id), r.mode, p, start, name}).finish();
                    d.Prepared(CountScore, {r.mode, p, start, r.score}).finish();
                    d.Prepared(UncountScore, {r.mode, p, start, before}).finish();
                    d.Prepared(DropScore, {r.mode, p, start, before}).finish();
                }
                break;
            }
            QSqlQuery& insert =
                d.Prepared(InsertBest, {r.mode, p, start, name, r.score, qint64(id)});
            const bool inserted = insert.next();
            insert.finish();
            if (inserted) {
                d.Prepared(CountScore, {r.mode, p, start, r.score}).finish();
                break;
            }
            if (attempt > 0)
                throw StoreError("a name's row on a board is neither there nor insertable");
        }
    }
}

// Takes a registration from a bucket that lets `allowance` through at once and refills over
// `span` seconds: 0 when it had room (and has one less now), else the seconds until it has.
std::int64_t StoreSession::Take(const std::string& subject, std::int64_t span, int allowance,
                                std::int64_t now) {
    Impl& d = *d_;
    const std::int64_t spanMs = span * 1000, nowMs = now * 1000;
    // Each registration moves the moment the bucket is full again on by this much; rounded up,
    // so that no more than the allowance gets through in a span.
    const std::int64_t step = (spanMs + allowance - 1) / std::max(allowance, 1);
    const QVariant key = Text(subject), spanValue = qint64(span);
    for (int attempt = 0;; ++attempt) {
        QSqlQuery& find = d.Prepared(FindLimit, {key, spanValue});
        const bool known = find.next();
        const std::int64_t fullAt = known ? find.value(0).toLongLong() : nowMs;
        find.finish();
        const std::int64_t from = std::max(fullAt, nowMs);
        if (from + step - nowMs > spanMs)
            return std::max<std::int64_t>(1, (from + step - spanMs - nowMs + 999) / 1000);
        if (known) {
            d.Prepared(MoveLimit, {qint64(from + step), key, spanValue}).finish();
            return 0;
        }
        QSqlQuery& insert = d.Prepared(InsertLimit, {key, spanValue, qint64(from + step)});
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
RegisterOutcome StoreSession::RegisterInTransaction(const WriteJob& job) {
    Impl& d = *d_;
    const NewRegistration& r = *job.registration;
    const std::int64_t now = job.now;
    RegisterOutcome out;
    d.Exec(QStringLiteral("SAVEPOINT registration"));

    QSqlQuery& insert = d.Prepared(
        InsertRegistration, {r.mode, Text(r.name), Text(r.url), Text(r.record), r.score, r.success,
                             r.failer, Text(r.speed), Text(r.playedAt), qint64(now)});
    const bool stored = insert.next();
    if (stored)
        out.id = insert.value(0).toLongLong();
    insert.finish();

    if (!stored) {
        // Already there: a reload. It counts against no quota and changes nothing.
        d.Exec(QStringLiteral("RELEASE SAVEPOINT registration"));
        QSqlQuery& find = d.Prepared(FindRegistration, {r.mode, Text(r.name), Text(r.record)});
        if (!find.next())
            throw StoreError("a registration that conflicted is not there");
        out.outcome = StoreOutcome::Duplicate;
        out.id = find.value(0).toLongLong();
        out.score = find.value(1).toInt();
        out.registeredAt = find.value(2).toLongLong();
        find.finish();
        out.ranks = Ranks(r.mode, out.score, r.name, out.registeredAt);
        return out;
    }
    out.score = r.score;
    out.registeredAt = now;

    // The buckets: the address's for a minute and for a day, the name's for a day. The first
    // that has no room refuses, and takes back what the others were given.
    const StoreLimits& quota = store_.quota_;
    std::string address = AddressLimitKey(*job.client);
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
        const std::int64_t wait = Take(bucket.subject, bucket.span, bucket.allowance, now);
        if (wait > 0) {
            d.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT registration"));
            d.Exec(QStringLiteral("RELEASE SAVEPOINT registration"));
            out.outcome = bucket.refusal;
            out.id = 0;
            out.retryAfter = wait;
            return out;
        }
    }
    // Buckets full again for an hour are dropped.
    d.Prepared(ExpireLimits, {qint64(now * 1000 - 3'600'000)}).finish();

    RaiseBoards(r, out.id, now);
    d.Exec(QStringLiteral("RELEASE SAVEPOINT registration"));
    out.outcome = StoreOutcome::Stored;
    out.ranks = Ranks(r.mode, r.score, r.name, now);
    return out;
}

void StoreSession::RunGroup(const std::vector<WriteJob*>& jobs) {
    bool stored = false;
    // Where writers run side by side, the database may turn one of two back that waited on
    // each other: it goes again from the start, a few times.
    const int attempts = store_.dialect_.serializeWrites ? 1 : 5;
    for (int attempt = 1;; ++attempt) {
        try {
            stored = false;
            WriteTransaction transaction(*d_, store_.dialect_, store_.writeMutex_);
            for (WriteJob* job : jobs) {
                job->outcome = RegisterInTransaction(*job);
                stored = stored || job->outcome.outcome == StoreOutcome::Stored;
            }
            transaction.Commit();
            break;
        } catch (const StoreError& e) {
            if (e.Retryable() && attempt < attempts) {
                d_->suspect = false;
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
        store_.generation_.fetch_add(1, std::memory_order_acq_rel);
}

RegisterOutcome StoreSession::Register(const NewRegistration& r, const std::string& client,
                                       std::int64_t now) {
    WriteJob job{&r, &client, now, {}, {}, false};
    if (store_.dialect_.serializeWrites)
        store_.Submit(job);
    else
        RunGroup({&job});
    if (job.error)
        std::rethrow_exception(job.error);
    return job.outcome;
}

void StoreSession::Import(const std::vector<NewRegistration>& registrations,
                          const std::vector<std::int64_t>& times) {
    Impl& d = *d_;
    WriteTransaction transaction(d, store_.dialect_, store_.writeMutex_);
    for (std::size_t i = 0; i < registrations.size(); ++i) {
        const NewRegistration& r = registrations[i];
        const std::int64_t now = times.at(i);
        QSqlQuery& insert =
            d.Prepared(InsertRegistration,
                       {r.mode, Text(r.name), Text(r.url), Text(r.record), r.score, r.success,
                        r.failer, Text(r.speed), Text(r.playedAt), qint64(now)});
        const bool stored = insert.next();
        const std::int64_t id = stored ? insert.value(0).toLongLong() : 0;
        insert.finish();
        if (stored)
            RaiseBoards(r, id, now);
    }
    transaction.Commit();
    store_.generation_.fetch_add(1, std::memory_order_acq_rel);
}

namespace {

BoardRow RowFrom(const QSqlQuery& q, int first) {
    BoardRow row;
    row.id = q.value(first).toLongLong();
    row.name = StdText(q.value(first + 1));
    row.url = StdText(q.value(first + 2));
    row.score = q.value(first + 3).toInt();
    row.speed = StdText(q.value(first + 4));
    row.success = q.value(first + 5).toInt();
    row.failer = q.value(first + 6).toInt();
    row.registeredAt = q.value(first + 7).toLongLong();
    return row;
}

std::vector<BoardRow> RowsOf(QSqlQuery& q) {
    std::vector<BoardRow> rows;
    while (q.next())
        rows.push_back(RowFrom(q, 0));
    q.finish();
    return rows;
}

} // namespace

// Ranks for rows of one stretch of a board, from the names above one of their scores: the
// names above any other score of theirs differ from those by the names of the scores in
// between, all of which lie within the stretch.
void StoreSession::RankRows(std::vector<BoardRow>& rows, int mode, BoardKey board,
                            std::int32_t anchor, std::int64_t aboveAnchor) {
    if (rows.empty())
        return;
    std::int32_t lowest = anchor, highest = anchor;
    for (const BoardRow& row : rows) {
        lowest = std::min(lowest, row.score);
        highest = std::max(highest, row.score);
    }
    std::map<std::int32_t, std::int64_t> names;
    QSqlQuery& q =
        d_->Prepared(ScoreCounts, {mode, int(board.period), qint64(board.start), lowest, highest});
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

std::vector<BoardRow> StoreSession::Board(int mode, BoardKey board, std::int64_t skip, int limit,
                                          std::optional<BoardPosition> after) {
    if (limit <= 0 || skip < 0)
        return {};
    // From the top: after the first place a score can have, before any registration.
    const BoardPosition from =
        after.value_or(BoardPosition{std::numeric_limits<std::int32_t>::max(), -1});
    const QVariant m = mode, p = int(board.period), start = qint64(board.start);
    const QVariant wanted = qint64(skip + limit);
    ReadTransaction read(*d_, store_.dialect_);
    QSqlQuery& q = d_->Prepared(SelectAfter, {m, p, start, from.score, qint64(from.id), wanted, m,
                                              p, start, from.score, wanted, limit, qint64(skip)});
    std::vector<BoardRow> rows = RowsOf(q);
    if (!rows.empty())
        RankRows(rows, mode, board, rows.front().score,
                 d_->Count(SumAbove, {m, p, start, rows.front().score}));
    return rows;
}

std::optional<StoreSession::AroundRows> StoreSession::Around(int mode, BoardKey board,
                                                             const std::string& name, int each) {
    const QVariant m = mode, p = int(board.period), start = qint64(board.start);
    ReadTransaction read(*d_, store_.dialect_);
    QSqlQuery& find = d_->Prepared(FindBest, {m, p, start, Text(name)});
    if (!find.next()) {
        find.finish();
        return std::nullopt;
    }
    const BoardRow own = RowFrom(find, 0);
    find.finish();
    const QVariant score = own.score, id = qint64(own.id), n = qint64(each);
    AroundRows out;
    if (each > 0) {
        QSqlQuery& before =
            d_->Prepared(SelectBefore, {m, p, start, score, id, n, m, p, start, score, n, n});
        out.rows = RowsOf(before);
        std::reverse(out.rows.begin(), out.rows.end());
    }
    out.own = out.rows.size();
    out.rows.push_back(own);
    if (each > 0) {
        QSqlQuery& after =
            d_->Prepared(SelectAfter, {m, p, start, score, id, n, m, p, start, score, n, n, 0});
        for (BoardRow& row : RowsOf(after))
            out.rows.push_back(std::move(row));
    }
    RankRows(out.rows, mode, board, own.score, d_->Count(SumAbove, {m, p, start, score}));
    return out;
}

std::array<std::int64_t, 3> StoreSession::Ranks(int mode, std::int32_t score,
                                                const std::string& name, std::int64_t at) {
    std::array<std::int64_t, 3> ranks{};
    const Period periods[] = {Period::Today, Period::Week, Period::All};
    for (std::size_t i = 0; i < 3; ++i) {
        const BoardKey board = BoardAt(periods[i], at);
        const QVariant period = int(board.period), start = qint64(board.start);
        ranks[i] = 1 + d_->Count(CountAbove, {mode, period, start, score, mode, period, start,
                                              Text(name), score});
    }
    return ranks;
}

std::int64_t StoreSession::BoardSize(int mode, BoardKey board) {
    return d_->Count(CountBoard, {mode, int(board.period), qint64(board.start)});
}

void StoreSession::Ping() {
    QSqlQuery q(d_->db);
    d_->Limited();
    if (!q.exec(QStringLiteral("SELECT 1")))
        d_->Failed(QStringLiteral("asking the database"), q.lastError());
}

QString StoreSession::DataVersion() {
    if (d_->dialect->versionQuery.isEmpty())
        return {};
    QSqlQuery q(d_->db);
    q.setForwardOnly(true);
    d_->Limited();
    if (!q.exec(d_->dialect->versionQuery))
        d_->Failed(QStringLiteral("reading the data version"), q.lastError());
    // "null" apart from "": an empty table has a version too.
    return q.next() ? QStringLiteral("v") + q.value(0).toString() : QStringLiteral("v");
}

bool StoreSession::Suspect() const {
    return d_->suspect;
}

bool StoreSession::Alive() {
    QSqlQuery q(d_->db);
    d_->Limited();
    if (!q.exec(QStringLiteral("SELECT 1")))
        return false;
    d_->suspect = false;
    return true;
}
