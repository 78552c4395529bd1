// SPDX-License-Identifier: MIT
#include "server/store/DatabaseLocation.h"

#include <QUrl>
#include <QUrlQuery>
#include <QtGlobal>

namespace {

bool isPostgresUrl(const QString& text) {
    return text.startsWith(QStringLiteral("postgresql://")) ||
           text.startsWith(QStringLiteral("postgres://"));
}

// libpq's keyword form: "key=value" pairs apart by spaces; a value may be quoted with '...',
// in which \' and \\ stand for themselves.
bool isKeywordForm(const QString& text) {
    static const QStringList keys = {QStringLiteral("host="), QStringLiteral("hostaddr="),
                                     QStringLiteral("dbname="), QStringLiteral("user="),
                                     QStringLiteral("port=")};
    for (const QString& key : keys)
        if (text.startsWith(key) || text.contains(QLatin1Char(' ') + key))
            return true;
    return false;
}

std::optional<QList<std::pair<QString, QString>>> splitKeywords(const QString& text) {
    QList<std::pair<QString, QString>> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        if (i == n)
            break;
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            return std::nullopt;
        const QString key = text.mid(i, eq - i).trimmed();
        if (key.isEmpty() || key.contains(QLatin1Char(' ')))
            return std::nullopt;
        i = eq + 1;
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        QString value;
        if (i < n && text[i] == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text[i++];
                if (c == QLatin1Char('\\') && i < n) {
                    value += text[i++];
                } else if (c == QLatin1Char('\'')) {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed)
                return std::nullopt;
        } else {
            while (i < n && !text[i].isSpace()) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text[i++];
            }
        }
        out.append({key, value});
    }
    return out;
}

// Takes one keyword into the location; false for a port that is no port.
bool take(DatabaseLocation& l, const QString& key, const QString& value) {
    if (key == QStringLiteral("host")) {
        l.host = value;
    } else if (key == QStringLiteral("dbname")) {
        l.database = value;
    } else if (key == QStringLiteral("user")) {
        l.user = value;
    } else if (key == QStringLiteral("password")) {
        l.password = value;
    } else if (key == QStringLiteral("port")) {
        bool ok = false;
        l.port = value.toInt(&ok);
        if (!ok || l.port < 1 || l.port > 65535)
            return false;
    } else {
        // Quoted for the driver, which hands the options on to libpq as they are.
        QString quoted = value;
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
        l.options << key + QStringLiteral("='") + quoted + QLatin1Char('\'');
    }
    return true;
}

QString quoted(const QString& value) {
    if (!value.isEmpty() && !value.contains(QLatin1Char(' ')) &&
        !value.contains(QLatin1Char('\'')) && !value.contains(QLatin1Char('\\')))
        return value;
    QString q = value;
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    q.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace

QString DatabaseLocation::describe() const {
    if (!postgres)
        return path;
    QStringList parts;
    if (!host.isEmpty())
        parts << QStringLiteral("host=") + quoted(host);
    if (port > 0)
        parts << QStringLiteral("port=%1").arg(port);
    if (!database.isEmpty())
        parts << QStringLiteral("dbname=") + quoted(database);
    if (!user.isEmpty())
        parts << QStringLiteral("user=") + quoted(user);
    parts << options;
    return QStringLiteral("PostgreSQL ") + parts.join(QLatin1Char(' '));
}

std::optional<DatabaseLocation> parseDatabaseLocation(const QString& text, const QString& password,
                                                      QString* error) {
    auto refuse = [error](const QString& why) -> std::optional<DatabaseLocation> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    DatabaseLocation l;
    if (text.isEmpty())
        return refuse(QStringLiteral("--db wants a file name or a PostgreSQL address"));
    if (isPostgresUrl(text)) {
        l.postgres = true;
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid())
            return refuse(QStringLiteral("--db: the PostgreSQL URL cannot be read"));
        l.host = url.host(QUrl::FullyDecoded);
        l.user = url.userName(QUrl::FullyDecoded);
        l.password = url.password(QUrl::FullyDecoded);
        l.port = url.port(-1);
        l.database = url.path(QUrl::FullyDecoded).mid(1);
        const QUrlQuery query(url);
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
            if (!take(l, key, value))
                return refuse(QStringLiteral("--db: the port is no number from 1 to 65535"));
    } else if (isKeywordForm(text)) {
        l.postgres = true;
        const auto pairs = splitKeywords(text);
        if (!pairs)
            return refuse(QStringLiteral("--db: the PostgreSQL settings cannot be read; they are "
                                         "key=value pairs such as \"host=127.0.0.1 dbname=r\""));
        for (const auto& [key, value] : *pairs)
            if (!take(l, key, value))
                return refuse(QStringLiteral("--db: the port is no number from 1 to 65535"));
    } else {
        l.path = text;
        return l;
    }
    if (l.password.isEmpty())
        l.password = password;
    if (l.password.isEmpty())
        l.password = qEnvironmentVariable("PGPASSWORD");
    return l;
}
