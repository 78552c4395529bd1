// SPDX-License-Identifier: MIT
#include "base/HostSetting.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {

Q_LOGGING_CATEGORY(lcSettings, "zanmira.settings", QtCriticalMsg)

const QString kKey = QStringLiteral("ranking/host");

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

QString hostSetting(const QString& fallback) {
    for (const QString& file : hostSettingFiles()) {
        if (!QFileInfo(file).isFile())
            continue;
        const QSettings settings(file, QSettings::IniFormat);
        if (!settings.contains(kKey))
            continue;
        const QString host = settings.value(kKey).toString().trimmed();
        if (isPlainHostName(host))
            return host;
        qCWarning(lcSettings) << "ignored" << kKey << "in" << file
                              << "(not a plain host name):" << host;
    }
    return fallback;
}
