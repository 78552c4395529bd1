// SPDX-License-Identifier: MIT
#pragma once
// One Qt SQL connection of the store, used by the thread that opened it: the dialect's
// session settings, the statements' time limit, the named statements prepared once each, and
// the transactions. Every failure throws StoreError with what the database said.

#include "server/store/DatabaseLocation.h"
#include "server/store/NamedStatement.h"
#include "server/store/SqlDialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QSqlError;

class StoreConnection {
public:
    // Opens a connection under a name of its own, with the dialect's settings and `limit` on
    // each statement (0: none).
    StoreConnection(const SqlDialect& dialect, const DatabaseLocation& location,
                    std::chrono::milliseconds limit);
    ~StoreConnection();
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    // A placeholder of a statement (":mode") and its value.
    using Binding = std::pair<const char*, QVariant>;
    // Runs a named statement with its placeholders bound, within the time limit; its rows are
    // read from the query returned, which the next run of the statement reuses.
    QSqlQuery& run(const NamedStatement& statement, std::initializer_list<Binding> values);
    // The same, with placeholders gathered at run time.
    QSqlQuery& run(const NamedStatement& statement, const std::vector<Binding>& values);
    // The first column of a statement's one row (0 when it gives none).
    std::int64_t count(const NamedStatement& statement, std::initializer_list<Binding> values);
    // A statement of the store's own making (transactions, savepoints, migrations, settings):
    // not cut off, as the end of a transaction must not be.
    void exec(const QString& sql);
    // A statement outside the named ones that reads (a health check, the data version), within
    // the time limit.
    QSqlQuery query(const QString& sql, const QString& what);
    // Whether the connection answers a trivial statement now; trusted again when it does.
    bool answers();
    // Ends the transaction, if one is open, ignoring failure (the connection may be gone).
    void rollbackQuietly();
    // Throws StoreError for a failure of the database, and marks the connection suspect.
    [[noreturn]] void failed(const QString& what, const QSqlError& error);

    const SqlDialect& dialect() const { return dialect_; }
    QSqlDatabase& database() { return db_; }
    // True once a statement failed: the connection may be lost.
    bool suspect() const { return suspect_; }
    // A failed transaction that is tried again from its start: the connection is fine.
    void trust() { suspect_ = false; }

private:
    QSqlQuery& runBound(const NamedStatement& statement, const Binding* first, const Binding* last);
    static int pastDeadline(void* connection);
    // The next statement, and the reading of its rows, may take the time limit from now.
    void limited();

    const SqlDialect& dialect_;
    QString name_;
    QSqlDatabase db_;
    std::unordered_map<const NamedStatement*, QSqlQuery> prepared_;
    bool suspect_ = false;
    // Read transactions open on the connection, the outermost first.
    int reads_ = 0;
    friend class ReadTransaction;
    // The statements' time limit, and when the statement running now is cut off (SQLite: the
    // progress handler looks; PostgreSQL watches its own statement_timeout).
    std::chrono::milliseconds limit_{0};
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

// A transaction that only reads, all of it at one moment of the database. Within another
// read transaction on the connection it is part of that one.
class ReadTransaction {
public:
    explicit ReadTransaction(StoreConnection& connection);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    StoreConnection& connection_;
};

// A write transaction that rolls back unless committed. Where the engine lets one writer in at
// a time, it holds `mutex` too, so that this process's writers queue here rather than poll the
// engine's lock.
class WriteTransaction {
public:
    WriteTransaction(StoreConnection& connection, std::mutex& mutex);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit();

private:
    StoreConnection& connection_;
    std::unique_lock<std::mutex> lock_;
    bool open_ = false;
};

// Text in and out of the database, UTF-8 on our side.
QVariant sqlText(const std::string& text);
std::string stdText(const QVariant& value);
