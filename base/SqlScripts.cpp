// SPDX-License-Identifier: MIT
#include "base/SqlScripts.h"

#include <QDir>
#include <QRegularExpression>

std::map<int, QString> numberedSqlScripts(const QString& folder) {
    std::map<int, QString> out;
    const QDir dir(folder);
    static const QRegularExpression name(QStringLiteral("^(\\d{4})_[a-z0-9_]+\\.sql$"));
    for (const QString& file : dir.entryList(QDir::Files)) {
        const auto match = name.match(file);
        if (match.hasMatch())
            out.emplace(match.captured(1).toInt(), dir.filePath(file));
    }
    return out;
}

QStringList splitSqlStatements(const QString& text) {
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
