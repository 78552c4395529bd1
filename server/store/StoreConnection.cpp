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

QString describe(const QSqlError& e) {
    return e.text().isEmpty() ? QStringLiteral("unknown database error") : e.text();
}

} // namespace

QVariant sqlText(const std::string& text) {
    QString value = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // PostgreSQL's text holds no NUL, and its driver would cut the statement off there: a name
    // looked up with one (no stored one has any, registrations refuse control characters) is
    // looked up with U+FFFD instead, and found nowhere, as on SQLite.
    value.replace(QChar(u'\0'), QChar::ReplacementCharacter);
    return value;
}

std::string stdText(const QVariant& value) {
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
            (QStringLiteral("opening the database %1: ").arg(location.describe()) + describe(error))
                .toStdString());
    }
    try {
        for (const QString& statement : dialect.sessionSetup)
            exec(statement);
        limit_ = std::max(limit, std::chrono::milliseconds(0));
        if (!dialect.statementLimit.isEmpty()) {
            exec(dialect.statementLimit.arg(limit_.count()));
        } else {
            const QVariant handle = db_.driver()->handle();
            if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
                throw StoreError("the SQLite connection gives no handle for its time limit");
            auto* sqlite = *static_cast<sqlite3* const*>(handle.data());
            if (!sqlite)
                throw StoreError("the SQLite connection gives no handle for its time limit");
            sqlite3_progress_handler(sqlite, 1000, pastDeadline, this);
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
int StoreConnection::pastDeadline(void* connection) {
    const auto* c = static_cast<const StoreConnection*>(connection);
    return std::chrono::steady_clock::now() > c->deadline_ ? 1 : 0;
}

void StoreConnection::failed(const QString& what, const QSqlError& error) {
    suspect_ = true;
    throw StoreError((what + QStringLiteral(": ") + describe(error)).toStdString(),
                     dialect_.retryable(error));
}

void StoreConnection::limited() {
    if (limit_.count() > 0)
        deadline_ = std::chrono::steady_clock::now() + limit_;
}

QSqlQuery& StoreConnection::run(const NamedStatement& statement,
                                std::initializer_list<Binding> values) {
    return runBound(statement, values.begin(), values.end());
}

QSqlQuery& StoreConnection::run(const NamedStatement& statement,
                                const std::vector<Binding>& values) {
    return runBound(statement, values.data(), values.data() + values.size());
}

QSqlQuery& StoreConnection::runBound(const NamedStatement& statement, const Binding* first,
                                     const Binding* last) {
    auto found = prepared_.find(&statement);
    if (found == prepared_.end()) {
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.prepare(dialect_.fill(QString::fromUtf8(statement.sql))))
            failed(QStringLiteral("preparing \"%1\"").arg(QLatin1String(statement.name)),
                   q.lastError());
        found = prepared_.emplace(&statement, std::move(q)).first;
    }
    QSqlQuery& q = found->second;
    for (const Binding* binding = first; binding != last; ++binding)
        q.bindValue(QLatin1String(binding->first), binding->second);
    limited();
    if (!q.exec())
        failed(QStringLiteral("running \"%1\"").arg(QLatin1String(statement.name)), q.lastError());
    return q;
}

std::int64_t StoreConnection::count(const NamedStatement& statement,
                                    std::initializer_list<Binding> values) {
    QSqlQuery& q = run(statement, values);
    const std::int64_t n = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return n;
}

void StoreConnection::exec(const QString& sql) {
    deadline_ = std::chrono::steady_clock::time_point::max();
    QSqlQuery q(db_);
    if (!q.exec(sql))
        failed(QStringLiteral("running \"%1\"").arg(sql), q.lastError());
}

QSqlQuery StoreConnection::query(const QString& sql, const QString& what) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    limited();
    if (!q.exec(sql))
        failed(what, q.lastError());
    return q;
}

bool StoreConnection::answers() {
    QSqlQuery q(db_);
    limited();
    if (!q.exec(QStringLiteral("SELECT 1")))
        return false;
    suspect_ = false;
    return true;
}

void StoreConnection::rollbackQuietly() {
    deadline_ = std::chrono::steady_clock::time_point::max();
    QSqlQuery q(db_);
    q.exec(QStringLiteral("ROLLBACK"));
}

ReadTransaction::ReadTransaction(StoreConnection& connection) : connection_(connection) {
    if (connection_.reads_ == 0)
        connection_.exec(connection_.dialect().beginRead);
    ++connection_.reads_;
}

ReadTransaction::~ReadTransaction() {
    if (--connection_.reads_ == 0)
        connection_.rollbackQuietly();
}

WriteTransaction::WriteTransaction(StoreConnection& connection, std::mutex& mutex)
    : connection_(connection), lock_(mutex, std::defer_lock) {
    if (connection_.dialect().serializeWrites)
        lock_.lock();
    connection_.exec(connection_.dialect().beginWrite);
    open_ = true;
}

WriteTransaction::~WriteTransaction() {
    if (open_)
        connection_.rollbackQuietly();
}

void WriteTransaction::commit() {
    connection_.exec(QStringLiteral("COMMIT"));
    open_ = false;
}
