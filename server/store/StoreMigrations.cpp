// SPDX-License-Identifier: MIT
#include "server/store/StoreMigrations.h"

#include "base/SqlScripts.h"
#include "server/store/Store.h"
#include "server/store/StoreConnection.h"

#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <map>
#include <string>

int migrateSchema(StoreConnection& c, std::mutex& writeMutex) {
    const SqlDialect& dialect = c.dialect();
    WriteTransaction transaction(c, writeMutex);
    if (!dialect.unlimitedTransaction.isEmpty())
        c.exec(dialect.unlimitedTransaction);
    if (!dialect.migrationLock.isEmpty())
        c.exec(dialect.migrationLock);
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, "
                          "applied_at BIGINT NOT NULL)"));
    QSqlQuery q(c.database());
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")))
        c.failed(QStringLiteral("reading the schema version"), q.lastError());
    int version = q.next() ? q.value(0).toInt() : 0;
    q.finish();

    const auto migrations = numberedSqlScripts(QStringLiteral(":/zanmira-ranking/sql"));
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
        const QString sql = dialect.fill(QString::fromUtf8(file.readAll()));
        for (const QString& statement : splitSqlStatements(sql))
            c.exec(statement);
        QSqlQuery record(c.database());
        record.prepare(QStringLiteral(
            "INSERT INTO schema_version (version, applied_at) VALUES (:version, :applied_at)"));
        record.bindValue(QStringLiteral(":version"), number);
        record.bindValue(QStringLiteral(":applied_at"), QDateTime::currentSecsSinceEpoch());
        if (!record.exec())
            c.failed(QStringLiteral("recording the schema version"), record.lastError());
        version = number;
    }
    transaction.commit();
    return version;
}
