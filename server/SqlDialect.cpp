// SPDX-License-Identifier: MIT
#include "server/SqlDialect.h"

#include <QSqlDatabase>

namespace {

void ConfigureSqlite(QSqlDatabase& db, const QString& location) {
    db.setDatabaseName(location);
    // Another process writing (a backup, a second server) is waited for, not failed on.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
}

} // namespace

QString SqlDialect::Fill(QString sql) const {
    sql.replace(QStringLiteral("{{id_column}}"), idColumn);
    sql.replace(QStringLiteral("{{for_update}}"), forUpdate);
    sql.replace(QStringLiteral("{{clustered}}"), clustered);
    return sql;
}

SqlDialect SqlDialect::For(const QString&) {
    SqlDialect d;
    d.driver = QStringLiteral("QSQLITE");
    d.configure = ConfigureSqlite;
    // WAL lets readers go on while a registration is written; FULL syncs the log at every
    // commit, so a registration answered as stored survives a power cut. Reading the file
    // through a memory map spares a copy of every page a query touches.
    d.sessionSetup = {
        QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=FULL"),
        QStringLiteral("PRAGMA foreign_keys=ON"), QStringLiteral("PRAGMA mmap_size=268435456")};
    d.beginWrite = QStringLiteral("BEGIN IMMEDIATE");
    d.serializeWrites = true;
    // An alias of the row id: numbered by the engine, never reused while the row lives.
    d.idColumn = QStringLiteral("INTEGER PRIMARY KEY");
    d.clustered = QStringLiteral(" WITHOUT ROWID");
    return d;
}
