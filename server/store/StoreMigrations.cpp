// SPDX-License-Identifier: MIT
#include "server/store/StoreMigrations.h"

#include "server/store/Store.h"
#include "server/store/StoreConnection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <map>
#include <string>

namespace {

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
        const QString sql = dialect.Fill(QString::fromUtf8(file.readAll()));
        for (const QString& statement : SplitStatements(sql))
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
