// SPDX-License-Identifier: MIT
#include "server/store/StoreConnection.h"

#include "server/store/Store.h"

#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>

namespace {

// Connection names are Qt SQL's, one registry per process: numbered across every store.
std::atomic<std::uint64_t> gConnections{0};

QString Describe(const QSqlError& e) {
    return e.text().isEmpty() ? QStringLiteral("unknown database error") : e.text();
}

} // namespace

QVariant SqlText(const std::string& text) {
    QString value = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // PostgreSQL's text holds no NUL, and its driver would cut the statement off there: a name
    // looked up with one (no stored one has any, registrations refuse control characters) is
    // looked up with U+FFFD instead, and found nowhere, as on SQLite.
    value.replace(QChar(u'\0'), QChar::ReplacementCharacter);
    return value;
}

std::string StdText(const QVariant& value) {
    return value.toString().toStdString();
}

StoreConnection::StoreConnection(const SqlDialect& dialect, const DatabaseLocation& location,
                                 std::chrono::milliseconds limit)
    : dialect_(dialect), name_(QStringLiteral("zanmira-ranking-%1").arg(++gConnections)) {
    db_ = QSqlDatabase::addDatabase(dialect.driver, name_);
    dialect.configure(db_, location);
    if (!db_.open()) {
        const QSqlError error = db_.lastError();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw StoreError(
            (QStringLiteral("opening the database %1: ").arg(location.Describe()) + Describe(error))
                .toStdString());
    }
    try {
        for (const QString& statement : dialect.sessionSetup)
            Exec(statement);
        limit_ = std::max(limit, std::chrono::milliseconds(0));
        if (!dialect.statementLimit.isEmpty()) {
            Exec(dialect.statementLimit.arg(limit_.count()));
        } else {
            const QVariant handle = db_.driver()->handle();
            if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
                throw StoreError("the SQLite connection gives no handle for its time limit");
            auto* sqlite = *static_cast<sqlite3* const*>(handle.data());
            if (!sqlite)
                throw StoreError("the SQLite connection gives no handle for its time limit");
            sqlite3_progress_handler(sqlite, 1000, PastDeadline, this);
        }
    } catch (...) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw;
    }
}

StoreConnection::~StoreConnection() {
    prepared_.clear();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

// SQLite asks this every thousand steps of a statement: non-zero cuts it off, and the
// statement fails as interrupted.
int StoreConnection::PastDeadline(void* connection) {
    const auto* c = static_cast<const StoreConnection*>(connection);
    return std::chrono::steady_clock::now() > c->deadline_ ? 1 : 0;
}

void StoreConnection::Failed(const QString& what, const QSqlError& error) {
    suspect_ = true;
    throw StoreError((what + QStringLiteral(": ") + Describe(error)).toStdString(),
                     dialect_.retryable(error));
}

void StoreConnection::Limited() {
    if (limit_.count() > 0)
        deadline_ = std::chrono::steady_clock::now() + limit_;
}

QSqlQuery& StoreConnection::Run(const NamedStatement& statement,
                                std::initializer_list<Binding> values) {
    return RunBound(statement, values.begin(), values.end());
}

QSqlQuery& StoreConnection::Run(const NamedStatement& statement,
                                const std::vector<Binding>& values) {
    return RunBound(statement, values.data(), values.data() + values.size());
}

QSqlQuery& StoreConnection::RunBound(const NamedStatement& statement, const Binding* first,
                                     const Binding* last) {
    auto found = prepared_.find(&statement);
    if (found == prepared_.end()) {
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.prepare(dialect_.Fill(QString::fromUtf8(statement.sql))))
            Failed(QStringLiteral("preparing \"%1\"").arg(QLatin1String(statement.name)),
                   q.lastError());
        found = prepared_.emplace(&statement, std::move(q)).first;
    }
    QSqlQuery& q = found->second;
    for (const Binding* binding = first; binding != last; ++binding)
        q.bindValue(QLatin1String(binding->first), binding->second);
    Limited();
    if (!q.exec())
        Failed(QStringLiteral("running \"%1\"").arg(QLatin1String(statement.name)), q.lastError());
    return q;
}

std::int64_t StoreConnection::Count(const NamedStatement& statement,
                                    std::initializer_list<Binding> values) {
    QSqlQuery& q = Run(statement, values);
    const std::int64_t n = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return n;
}

void StoreConnection::Exec(const QString& sql) {
    deadline_ = std::chrono::steady_clock::time_point::max();
    QSqlQuery q(db_);
    if (!q.exec(sql))
        Failed(QStringLiteral("running \"%1\"").arg(sql), q.lastError());
}

QSqlQuery StoreConnection::Query(const QString& sql, const QString& what) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    Limited();
    if (!q.exec(sql))
        Failed(what, q.lastError());
    return q;
}

bool StoreConnection::Answers() {
    QSqlQuery q(db_);
    Limited();
    if (!q.exec(QStringLiteral("SELECT 1")))
        return false;
    suspect_ = false;
    return true;
}

void StoreConnection::RollbackQuietly() {
    deadline_ = std::chrono::steady_clock::time_point::max();
    QSqlQuery q(db_);
    q.exec(QStringLiteral("ROLLBACK"));
}

ReadTransaction::ReadTransaction(StoreConnection& connection) : connection_(connection) {
    connection_.Exec(connection_.Dialect().beginRead);
}

WriteTransaction::WriteTransaction(StoreConnection& connection, std::mutex& mutex)
    : connection_(connection), lock_(mutex, std::defer_lock) {
    if (connection_.Dialect().serializeWrites)
        lock_.lock();
    connection_.Exec(connection_.Dialect().beginWrite);
    open_ = true;
}

WriteTransaction::~WriteTransaction() {
    if (open_)
        connection_.RollbackQuietly();
}

void WriteTransaction::Commit() {
    connection_.Exec(QStringLiteral("COMMIT"));
    open_ = false;
}
