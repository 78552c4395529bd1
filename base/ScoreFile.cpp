#include "base/ScoreFile.h"

#include "base/Seams.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <string_view>
#include <utility>

namespace {

bool IsReadOnly(const QFileInfo& info) {
    constexpr auto anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !info.isWritable() || !(info.permissions() & anyWrite);
}

} // namespace

bool LoadScoreFile(const QString& path, TScoreData& data) {
    QFile file(path);
    QByteArray bytes;
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        bytes = file.read(kMaxScoreFileBytes);
        if (file.error() == QFileDevice::NoError) {
            data = ParseScoreData(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                  std::move(data));
            return true;
        }
    }
    data.HiScore4 = 0;
    data.HiScore3 = 0;
    return false;
}

bool SaveScoreFile(const QString& path, const TScoreData& data) {
    if (path.isEmpty())
        return false;
    // The rename below would replace a read-only file too: look before.
    const QFileInfo target(path);
    if (target.exists() && (!target.isFile() || IsReadOnly(target)))
        return false;
#ifndef Q_OS_WIN
    // On Windows the read-only attribute of a folder does not stop writing into it; there the
    // temporary file's creation is the test.
    if (const QFileInfo folder(target.absolutePath()); !folder.isDir() || IsReadOnly(folder))
        return false;
#endif

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Flush by hand: commit() ignores a short write when it empties the buffer itself, and would
    // rename a cut-off file over the old one (QTBUG-75077).
    const std::string bytes = SerializeScoreData(data);
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString GetAppFolder() {
    const QString executable = ExecutablePath();
    if (executable.isEmpty())
        return {};
    QString folder = QFileInfo(executable).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return QDir::toNativeSeparators(folder);
}

QString ScoreFilePath() {
    const QString folder = GetAppFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("ZMR.dat");
}
