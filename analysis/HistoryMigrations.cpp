// SPDX-License-Identifier: MIT
#include "analysis/HistoryMigrations.h"

#include "base/SqlScripts.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <map>

namespace {

QString reasonOf(const QSqlError& error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

HistoryUpgrade unreadable(const QSqlQuery& q) {
    return {HistoryUpgrade::Outcome::Unreadable, 0, reasonOf(q.lastError())};
}

// Takes the steps after `version`, recording each; false with the reason when one fails.
bool takeSteps(QSqlDatabase& db, int version, bool versioned, QString& reason) {
    QSqlQuery q(db);
    if (!versioned && !q.exec(QStringLiteral("CREATE TABLE schema_version "
                                             "(version INTEGER NOT NULL)"))) {
        reason = reasonOf(q.lastError());
        return false;
    }
    for (const auto& [number, path] : numberedSqlScripts(QStringLiteral(":/zanmira-history/sql"))) {
        if (number <= version)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            reason = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        for (const QString& statement : splitSqlStatements(QString::fromUtf8(file.readAll()))) {
            if (!q.exec(statement)) {
                reason = reasonOf(q.lastError());
                return false;
            }
        }
        q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (:version)"));
        q.bindValue(QStringLiteral(":version"), number);
        if (!q.exec()) {
            reason = reasonOf(q.lastError());
            return false;
        }
    }
    return true;
}

} // namespace

int historyLayoutVersion() {
    const std::map<int, QString> steps =
        numberedSqlScripts(QStringLiteral(":/zanmira-history/sql"));
    return steps.empty() ? 0 : steps.rbegin()->first;
}

HistoryUpgrade upgradeHistory(QSqlDatabase& db) {
    // A file that is not a database shows itself at the first read.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"
                               " AND name = 'schema_version'")) ||
        !q.next())
        return unreadable(q);
    const bool versioned = q.value(0).toInt() != 0;
    int version = 0;
    if (versioned) {
        if (!q.exec(QStringLiteral("SELECT max(version) FROM schema_version")) || !q.next())
            return unreadable(q);
        version = q.value(0).toInt();
        // A version table without a version is no layout of ours either.
        if (version < 1 || version > historyLayoutVersion())
            return {HistoryUpgrade::Outcome::OtherVersion, version, {}};
    }
    q.finish();
    if (version == historyLayoutVersion())
        return {}; // read-only files stay readable: nothing is written

    QString reason;
    if (!db.transaction())
        return {HistoryUpgrade::Outcome::Failed, 0, reasonOf(db.lastError())};
    if (!takeSteps(db, version, versioned, reason) || !db.commit()) {
        if (reason.isEmpty())
            reason = reasonOf(db.lastError());
        db.rollback();
        return {HistoryUpgrade::Outcome::Failed, 0, reason};
    }
    return {};
}
