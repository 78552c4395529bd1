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

int MigrateSchema(StoreConnection& c, std::mutex& writeMutex) {
    const SqlDialect& dialect = c.Dialect();
    WriteTransaction transaction(c, writeMutex);
    if (!dialect.unlimitedTransaction.isEmpty())
        c.Exec(dialect.unlimitedTransaction);
    if (!dialect.migrationLock.isEmpty())
        c.Exec(dialect.migrationLock);
    c.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, "
                          "applied_at BIGINT NOT NULL)"));
    QSqlQuery q(c.Database());
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")))
        c.Failed(QStringLiteral("reading the schema version"), q.lastError());
    int version = q.next() ? q.value(0).toInt() : 0;
    q.finish();

    const auto migrations = NumberedSqlScripts(QStringLiteral(":/zanmira-ranking/sql"));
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
        const QString sql = dialect.Fill(QString::fromUtf8(file.readAll()));
        for (const QString& statement : SplitSqlStatements(sql))
            c.Exec(statement);
        QSqlQuery record(c.Database());
        record.prepare(QStringLiteral(
            "INSERT INTO schema_version (version, applied_at) VALUES (:version, :applied_at)"));
        record.bindValue(QStringLiteral(":version"), number);
        record.bindValue(QStringLiteral(":applied_at"), QDateTime::currentSecsSinceEpoch());
        if (!record.exec())
            c.Failed(QStringLiteral("recording the schema version"), record.lastError());
        version = number;
    }
    transaction.Commit();
    return version;
}
