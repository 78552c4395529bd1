// SPDX-License-Identifier: MIT
#pragma once
// What differs between the database engines the store runs on, in one place. Everything else
// (schema, migrations, queries) is written once in SQL that every engine takes.

#include "server/store/DatabaseLocation.h"

#include <QString>
#include <QStringList>

class QSqlDatabase;
class QSqlError;

struct SqlDialect {
    // The Qt SQL driver.
    QString driver;
    // Points a new connection at the database that the --db setting names.
    void (*configure)(QSqlDatabase& db, const DatabaseLocation& location) = nullptr;
    // Run on every new connection: settings that hold per connection.
    QStringList sessionSetup;
    // Starts a transaction that writes, taking the write lock at once.
    QString beginWrite;
    // Starts a transaction that only reads, all of its statements seeing one moment.
    QString beginRead;
    // Sets the time limit on each statement of the connection, "%1" milliseconds; empty where
    // the store watches its statements itself (SQLite's progress handler).
    QString statementLimit;
    // Lifts the limit until the transaction ends (for the migrations, which may rewrite big
    // tables once).
    QString unlimitedTransaction;
    // True where the engine lets one writer in at a time: the server then queues its own
    // writers rather than have them poll the engine's lock.
    bool serializeWrites = false;
    // The type of an identity column that is the table's primary key.
    QString idColumn;
    // The types of a column of double-precision numbers and of one of bytes.
    QString doubleType, blobType;
    // What ends a CREATE TABLE to store the rows in the order of the primary key, so that
    // reading a range of it needs no second look-up.
    QString clustered;
    // What ends a SELECT whose rows the transaction is about to change, to keep other writers
    // off them until it ends (nothing where there is one writer at a time).
    QString forUpdate;
    // Run in the migrations' transaction before anything else, to keep the migrations of
    // processes that start together apart (nothing where writes are serialized anyway).
    QString migrationLock;
    // A statement that keeps other writers off a name's games (":name") and a record
    // (":record") until the transaction ends, so that two registrations of one game or one
    // record never both find the other missing (nothing where writes are serialized anyway).
    QString gameLock;
    // A cheap query whose answer changes whenever a write has been committed by anyone since
    // it was last asked; empty where the engine has none.
    QString versionQuery;

    // A migration's text with the dialect's words put in for "{{...}}".
    QString fill(QString sql) const;

    // True for an error that a second try of the whole transaction may not meet again (two
    // writers that waited on each other).
    bool (*retryable)(const QSqlError& error) = nullptr;

    // The dialect for a --db setting.
    static SqlDialect forLocation(const DatabaseLocation& location);
};
