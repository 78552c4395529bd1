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

QString ReasonOf(const QSqlError& error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

HistoryUpgrade Unreadable(const QSqlQuery& q) {
    return {HistoryUpgrade::Outcome::Unreadable, 0, ReasonOf(q.lastError())};
}

// Takes the steps after `version`, recording each; false with the reason when one fails.
bool TakeSteps(QSqlDatabase& db, int version, bool versioned, QString& reason) {
    QSqlQuery q(db);
    if (!versioned && !q.exec(QStringLiteral("CREATE TABLE schema_version "
                                             "(version INTEGER NOT NULL)"))) {
        reason = ReasonOf(q.lastError());
        return false;
    }
    for (const auto& [number, path] : NumberedSqlScripts(QStringLiteral(":/zanmira-history/sql"))) {
        if (number <= version)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            reason = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        for (const QString& statement : SplitSqlStatements(QString::fromUtf8(file.readAll()))) {
            if (!q.exec(statement)) {
                reason = ReasonOf(q.lastError());
                return false;
            }
        }
        q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (:version)"));
        q.bindValue(QStringLiteral(":version"), number);
        if (!q.exec()) {
            reason = ReasonOf(q.lastError());
            return false;
        }
    }
    return true;
}

} // namespace

int HistoryLayoutVersion() {
    const std::map<int, QString> steps =
        NumberedSqlScripts(QStringLiteral(":/zanmira-history/sql"));
    return steps.empty() ? 0 : steps.rbegin()->first;
}

HistoryUpgrade UpgradeHistory(QSqlDatabase& db) {
    // A file that is not a database shows itself at the first read.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"
                               " AND name = 'schema_version'")) ||
        !q.next())
        return Unreadable(q);
    const bool versioned = q.value(0).toInt() != 0;
    int version = 0;
    if (versioned) {
        if (!q.exec(QStringLiteral("SELECT max(version) FROM schema_version")) || !q.next())
            return Unreadable(q);
        version = q.value(0).toInt();
        // A version table without a version is no layout of ours either.
        if (version < 1 || version > HistoryLayoutVersion())
            return {HistoryUpgrade::Outcome::OtherVersion, version, {}};
    }
    q.finish();
    if (version == HistoryLayoutVersion())
        return {}; // read-only files stay readable: nothing is written

    QString reason;
    if (!db.transaction())
        return {HistoryUpgrade::Outcome::Failed, 0, ReasonOf(db.lastError())};
    if (!TakeSteps(db, version, versioned, reason) || !db.commit()) {
        if (reason.isEmpty())
            reason = ReasonOf(db.lastError());
        db.rollback();
        return {HistoryUpgrade::Outcome::Failed, 0, reason};
    }
    return {};
}
