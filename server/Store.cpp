// SPDX-License-Identifier: MIT
#include "server/Store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <array>
#include <map>

namespace {

// The statements, prepared once per connection.
enum Statement : std::size_t {
    InsertRegistration,
    FindRegistration,
    CountQuota,
    ExpireQuota,
    FindOwnBest,
    InsertBest,
    RaiseBest,
    CountScore,
    UncountScore,
    SelectBoard,
    CountAbove,
    FindBest,
    CountBefore,
    CountBoard,
    StatementCount
};

const std::array<const char*, StatementCount> kStatements = {
    // InsertRegistration: nothing when the same registration is stored already.
    "INSERT INTO registration (mode, name, url, record, score, success, failer, speed, "
    "played_at, registered_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (mode, name, record) DO NOTHING RETURNING id",
    // FindRegistration
    "SELECT id, score, registered_at FROM registration WHERE mode = ? AND name = ? AND record = ?",
    // CountQuota: the window's count after this registration.
    "INSERT INTO client_quota (address, span_seconds, span_start, stored) VALUES (?, ?, ?, 1) "
    "ON CONFLICT (address, span_seconds, span_start) "
    "DO UPDATE SET stored = client_quota.stored + 1 RETURNING stored",
    // ExpireQuota
    "DELETE FROM client_quota WHERE span_seconds = ? AND span_start < ?",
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
    "UPDATE board_score SET names = names - 1 "
    "WHERE mode = ? AND board_period = ? AND board_start = ? AND score = ?",
    // SelectBoard: ranks over the rows up to the page's end, which hold every higher score.
    "SELECT t.place, t.registration_id, t.name, r.url, t.score, r.speed, r.success, r.failer, "
    "r.registered_at FROM ("
    "  SELECT RANK() OVER (ORDER BY score DESC) AS place, name, score, registration_id FROM ("
    "    SELECT name, score, registration_id FROM best"
    "    WHERE mode = ? AND board_period = ? AND board_start = ?"
    "    ORDER BY score DESC, registration_id LIMIT ?) AS top) AS t "
    "JOIN registration r ON r.id = t.registration_id "
    "ORDER BY t.score DESC, t.registration_id LIMIT ? OFFSET ?",
    // CountAbove: other names with a higher best score: the names of every higher score, less
    // the name's own.
    "SELECT (SELECT COALESCE(SUM(names), 0) FROM board_score WHERE mode = ? AND board_period = ? "
    "AND board_start = ? AND score > ?) - (SELECT COUNT(*) FROM best WHERE mode = ? "
    "AND board_period = ? AND board_start = ? AND name = ? AND score > ?)",
    // FindBest
    "SELECT b.registration_id, b.name, r.url, b.score, r.speed, r.success, r.failer, "
    "r.registered_at FROM best b JOIN registration r ON r.id = b.registration_id "
    "WHERE b.mode = ? AND b.board_period = ? AND b.board_start = ? AND b.name = ?",
    // CountBefore: rows ahead of a score and registration in the list's order; the first
    // count is the rank's.
    "SELECT COUNT(CASE WHEN score > ? THEN 1 END), COUNT(*) FROM best "
    "WHERE mode = ? AND board_period = ? AND board_start = ? "
    "AND (score > ? OR (score = ? AND registration_id < ?))",
    // CountBoard
    "SELECT COUNT(*) FROM best WHERE mode = ? AND board_period = ? AND board_start = ?",
};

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

    [[noreturn]] void Failed(const QString& what, const QSqlError& e) {
        suspect = true;
        Fail(what, e, dialect->retryable(e));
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
        if (!q->exec())
            Failed(QStringLiteral("running a statement"), q->lastError());
        return *q;
    }

    void Exec(const QString& sql) {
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

TDatabaseLocation Location(const QString& text) {
    QString error;
    const auto location = ParseDatabaseLocation(text, {}, &error);
    if (!location)
        throw StoreError(error.toStdString());
    return *location;
}

} // namespace

Store::Store(const QString& location, TQuota quota) : Store(Location(location), quota) {}

Store::Store(const TDatabaseLocation& location, TQuota quota)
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

void Store::Submit(TWriteJob& job) {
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
        std::vector<TWriteJob*> group(queue_.begin(), queue_.begin() + std::ptrdiff_t(n));
        queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(n));
        lock.unlock();
        try {
            if (!session)
                session = OpenSession();
            session->RunGroup(group);
        } catch (...) {
            // The writer's connection could not be opened: the group hears so, and the next
            // group tries again.
            for (TWriteJob* job : group)
                job->error = std::current_exception();
        }
        lock.lock();
        for (TWriteJob* job : group)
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
void StoreSession::RaiseBoards(const TNewRegistration& r, std::int64_t id, std::int64_t now) {
    Impl& d = *d_;
    for (Period period : kPeriods) {
        const TBoardKey board = BoardAt(period, now);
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

// One registration within the transaction of its group: under a savepoint, so that a refusal
// takes back its own statements only.
TRegisterOutcome StoreSession::RegisterInTransaction(const TWriteJob& job) {
    Impl& d = *d_;
    const TNewRegistration& r = *job.registration;
    const std::int64_t now = job.now;
    TRegisterOutcome out;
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

    // The windows of the quotas: the clock's minute and the site's day.
    const std::int64_t dayEnd = NextSiteDay(now);
    const std::int64_t minuteStart = now - ((now % 60) + 60) % 60;
    const struct {
        std::int64_t span, start, end;
        int limit;
        StoreOutcome refusal;
    } windows[] = {
        {60, minuteStart, minuteStart + 60, store_.quota_.perMinute, StoreOutcome::MinuteQuota},
        {86400, dayEnd - 86400, dayEnd, store_.quota_.perDay, StoreOutcome::DayQuota},
    };
    for (const auto& w : windows) {
        if (d.Count(CountQuota, {Text(*job.client), qint64(w.span), qint64(w.start)}) > w.limit) {
            d.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT registration"));
            d.Exec(QStringLiteral("RELEASE SAVEPOINT registration"));
            out.outcome = w.refusal;
            out.id = 0;
            out.retryAfter = w.end - now;
            return out;
        }
        d.Prepared(ExpireQuota, {qint64(w.span), qint64(w.start)}).finish();
    }

    RaiseBoards(r, out.id, now);
    d.Exec(QStringLiteral("RELEASE SAVEPOINT registration"));
    out.outcome = StoreOutcome::Stored;
    out.ranks = Ranks(r.mode, r.score, r.name, now);
    return out;
}

void StoreSession::RunGroup(const std::vector<TWriteJob*>& jobs) {
    bool stored = false;
    // Where writers run side by side, the database may turn one of two back that waited on
    // each other: it goes again from the start, a few times.
    const int attempts = store_.dialect_.serializeWrites ? 1 : 5;
    for (int attempt = 1;; ++attempt) {
        try {
            stored = false;
            WriteTransaction transaction(*d_, store_.dialect_, store_.writeMutex_);
            for (TWriteJob* job : jobs) {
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
            for (TWriteJob* job : jobs)
                job->error = std::current_exception();
            return;
        } catch (...) {
            // Nothing of the group is stored: every one of them hears so.
            for (TWriteJob* job : jobs)
                job->error = std::current_exception();
            return;
        }
    }
    if (stored)
        store_.generation_.fetch_add(1, std::memory_order_acq_rel);
}

TRegisterOutcome StoreSession::Register(const TNewRegistration& r, const std::string& client,
                                        std::int64_t now) {
    TWriteJob job{&r, &client, now, {}, {}, false};
    if (store_.dialect_.serializeWrites)
        store_.Submit(job);
    else
        RunGroup({&job});
    if (job.error)
        std::rethrow_exception(job.error);
    return job.outcome;
}

void StoreSession::Import(const std::vector<TNewRegistration>& registrations,
                          const std::vector<std::int64_t>& times) {
    Impl& d = *d_;
    WriteTransaction transaction(d, store_.dialect_, store_.writeMutex_);
    for (std::size_t i = 0; i < registrations.size(); ++i) {
        const TNewRegistration& r = registrations[i];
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

TBoardRow RowFrom(const QSqlQuery& q, int first) {
    TBoardRow row;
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

} // namespace

std::vector<TBoardRow> StoreSession::Board(int mode, TBoardKey board, std::int64_t offset,
                                           int limit) {
    std::vector<TBoardRow> rows;
    if (limit <= 0 || offset < 0)
        return rows;
    QSqlQuery& q = d_->Prepared(SelectBoard, {mode, int(board.period), qint64(board.start),
                                              qint64(offset + limit), limit, qint64(offset)});
    while (q.next()) {
        TBoardRow row = RowFrom(q, 1);
        row.rank = q.value(0).toLongLong();
        rows.push_back(std::move(row));
    }
    q.finish();
    return rows;
}

std::array<std::int64_t, 3> StoreSession::Ranks(int mode, std::int32_t score,
                                                const std::string& name, std::int64_t at) {
    std::array<std::int64_t, 3> ranks{};
    const Period periods[] = {Period::Today, Period::Week, Period::All};
    for (std::size_t i = 0; i < 3; ++i) {
        const TBoardKey board = BoardAt(periods[i], at);
        const QVariant period = int(board.period), start = qint64(board.start);
        ranks[i] = 1 + d_->Count(CountAbove, {mode, period, start, score, mode, period, start,
                                              Text(name), score});
    }
    return ranks;
}

std::optional<std::pair<TBoardRow, std::int64_t>> StoreSession::Find(int mode, TBoardKey board,
                                                                     const std::string& name) {
    QSqlQuery& q =
        d_->Prepared(FindBest, {mode, int(board.period), qint64(board.start), Text(name)});
    if (!q.next()) {
        q.finish();
        return std::nullopt;
    }
    TBoardRow row = RowFrom(q, 0);
    q.finish();
    QSqlQuery& before =
        d_->Prepared(CountBefore, {row.score, mode, int(board.period), qint64(board.start),
                                   row.score, row.score, qint64(row.id)});
    std::int64_t higher = 0, ahead = 0;
    if (before.next()) {
        higher = before.value(0).toLongLong();
        ahead = before.value(1).toLongLong();
    }
    before.finish();
    row.rank = higher + 1;
    return std::make_pair(std::move(row), ahead);
}

std::int64_t StoreSession::BoardSize(int mode, TBoardKey board) {
    return d_->Count(CountBoard, {mode, int(board.period), qint64(board.start)});
}

void StoreSession::Ping() {
    d_->Exec(QStringLiteral("SELECT 1"));
}

QString StoreSession::DataVersion() {
    if (d_->dialect->versionQuery.isEmpty())
        return {};
    QSqlQuery q(d_->db);
    q.setForwardOnly(true);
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
    if (!q.exec(QStringLiteral("SELECT 1")))
        return false;
    d_->suspect = false;
    return true;
}
