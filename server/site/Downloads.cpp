// SPDX-License-Identifier: MIT
#include "server/site/Downloads.h"

#include "server/site/Routes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

bool plainName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.size() > 200)
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               QStringLiteral("._+~-").contains(c);
    });
}

} // namespace

DownloadsResult loadDownloads(const QString& folder) {
    DownloadsResult out;
    const QDir dir(folder);
    if (!QFileInfo(folder).isDir() || !dir.isReadable()) {
        out.error = QStringLiteral("%1 is no folder that can be read").arg(folder);
        return out;
    }
    std::int64_t total = 0;
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!plainName(info.fileName()) || info.isSymLink())
            continue;
        if (out.files.size() == kMaxDownloadFiles) {
            out.error =
                QStringLiteral("%1 holds more than %2 files").arg(folder).arg(kMaxDownloadFiles);
            return out;
        }
        total += info.size();
        if (total > kMaxDownloadBytes) {
            out.error = QStringLiteral("%1 holds more than %2 MiB")
                            .arg(folder)
                            .arg(kMaxDownloadBytes >> 20);
            return out;
        }
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            out.error =
                QStringLiteral("cannot read %1: %2").arg(info.filePath(), file.errorString());
            return out;
        }
        const QByteArray bytes = file.readAll();
        DownloadFile d;
        d.name = info.fileName().toStdString();
        d.size = bytes.size();
        d.sha256 =
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
        d.bytes = std::make_shared<const std::string>(bytes.constData(), std::size_t(bytes.size()));
        out.files.push_back(std::move(d));
    }
    return out;
}

std::string downloadAddress(std::string_view name) {
    return std::string(kDownloadsPath) + std::string(name);
}
