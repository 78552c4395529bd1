// SPDX-License-Identifier: MIT
#include "base/HostSetting.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcSettings, "zanmira.settings", QtCriticalMsg)

const QString kHostKey = QStringLiteral("ranking/host");
const QString kVerifyKey = QStringLiteral("ranking/verify");

bool isIpv4(const QString& text) {
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})"
                                                          "\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = dotted.match(text);
    if (!match.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        if (match.capturedView(i).toInt() > 255)
            return false;
    }
    return true;
}

// The text between the brackets: hexadecimal groups and colons, perhaps an IPv4 tail, which
// QUrl's strict parser checks; no zone ("%eth0").
bool isIpv6(const QString& text) {
    static const QRegularExpression chars(QStringLiteral("^[0-9A-Fa-f:.]{2,45}$"));
    if (!chars.match(text).hasMatch())
        return false;
    QUrl url;
    url.setHost(u'[' + text + u']', QUrl::StrictMode);
    return url.isValid() && url.host().contains(u':');
}

bool isPort(QStringView text) {
    if (text.isEmpty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

// The value of the first file that gives the key a usable one.
std::optional<QString> firstSetting(const QString& key,
                                    const std::function<bool(const QString&)>& usable) {
    for (const QString& file : hostSettingFiles()) {
        if (!QFileInfo(file).isFile())
            continue;
        const QSettings settings(file, QSettings::IniFormat);
        if (!settings.contains(key))
            continue;
        const QString value = settings.value(key).toString().trimmed();
        if (usable(value))
            return value;
        qCWarning(lcSettings) << "ignored" << key << "in" << file << "(not usable):" << value;
    }
    return std::nullopt;
}

} // namespace

QStringList hostSettingFiles() {
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    if (organization.isEmpty() || application.isEmpty())
        return {};
    // The player's folder first, then the system's.
    QStringList files;
    const QString name = u'/' + organization + u'/' + application + QStringLiteral(".conf");
    for (const QString& dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << dir + name;
    return files;
}

bool isPlainHostName(const QString& host) {
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    return host.size() <= 253 && plain.match(host).hasMatch();
}

bool isSiteHost(const QString& host) {
    if (isPlainHostName(host))
        return true;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0 || !isIpv6(host.mid(1, close - 1)))
            return false;
        const QStringView rest = QStringView(host).sliced(close + 1);
        return rest.isEmpty() || (rest.front() == u':' && isPort(rest.sliced(1)));
    }
    const qsizetype colon = host.lastIndexOf(u':');
    return colon > 0 && isIpv4(host.first(colon)) && isPort(QStringView(host).sliced(colon + 1));
}

QString hostSetting(const QString& fallback) {
    return firstSetting(kHostKey, isSiteHost).value_or(fallback);
}

bool verifySetting() {
    if (hostSettingFiles().isEmpty())
        return false;
    static const QStringList kNo = {QStringLiteral("false"), QStringLiteral("no"),
                                    QStringLiteral("off"), QStringLiteral("0")};
    static const QStringList kYes = {QStringLiteral("true"), QStringLiteral("yes"),
                                     QStringLiteral("on"), QStringLiteral("1")};
    const std::optional<QString> value = firstSetting(kVerifyKey, [](const QString& v) {
        return kNo.contains(v, Qt::CaseInsensitive) || kYes.contains(v, Qt::CaseInsensitive);
    });
    return !value || kYes.contains(*value, Qt::CaseInsensitive);
}
