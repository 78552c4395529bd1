// SPDX-License-Identifier: MIT
#include "base/ScoreFile.h"

#include "base/Logging.h"
#include "base/Seams.h"
#include "base/SystemFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>
#include <string_view>
#include <utility>

namespace {

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), std::size_t(bytes.size())};
}

bool NotWritten(const QByteArray& name, const char* why) {
    qCWarning(lcScores, "score file %s not written: %s", name.constData(), why);
    return false;
}

} // namespace

bool LoadScoreFile(const QByteArray& name, ScoreData& data) {
    if (const std::optional<QByteArray> bytes = ReadRegularFile(name, kMaxScoreFileBytes)) {
        data = ParseScoreData(View(*bytes), std::move(data));
        return true;
    }
    qCWarning(lcScores, "score file %s not read: missing, not a regular file or unreadable",
              name.constData());
    data.HiScore4 = 0;
    data.HiScore3 = 0;
    return false;
}

bool WriteScoreFile(const QByteArray& name, const ScoreData& data) {
    if (name.isEmpty())
        return NotWritten(name, "the program's folder is unknown");
    // The file where it lies: its folder decides how it can be written.
    const QByteArray target = FollowLinks(name);
    bool exists = false;
    switch (StateOf(target)) {
    case FileState::Missing:
        break;
    case FileState::Regular:
        if (!MayWrite(target))
            return NotWritten(target, "the file is read-only");
        exists = true;
        break;
    case FileState::Other:
        return NotWritten(target, "not a regular file");
    case FileState::Unknown:
        return NotWritten(target, "the folder cannot be searched");
    }

    const QByteArray bytes = QByteArray::fromStdString(SerializeScoreData(data));
    if (MayWrite(FolderOf(target))) {
        switch (ReplaceFile(target, bytes)) {
        case ReplaceResult::Replaced:
            return true;
        case ReplaceResult::WriteFailed:
            // The old file is whole: no second try that could spoil it.
            return NotWritten(target, "writing the new file failed");
        case ReplaceResult::NoTemporary:
        case ReplaceResult::NotRenamed:
            break;
        }
    }
    if (!exists)
        return NotWritten(target, "the folder takes no new file");
    if (!OverwriteFile(target, bytes))
        return NotWritten(target, "writing the file in place failed");
    return true;
}

bool SaveScoreFile(const QByteArray& name, const ScoreData& loaded, const ScoreData& data) {
    ScoreData record = data;
    if (const std::optional<QByteArray> bytes = ReadRegularFile(name, kMaxScoreFileBytes))
        record = MergeScoreData(loaded, data, ParseScoreData(View(*bytes), ScoreData{}));
    return WriteScoreFile(name, record);
}

QByteArray GetAppFolder() {
    const QByteArray executable = ExecutablePath();
    if (executable.isEmpty())
        return {};
#ifdef Q_OS_UNIX
    // The bytes up to the last separator, untouched: text could not hold every folder's name.
    const qsizetype slash = executable.lastIndexOf('/');
    return slash < 0 ? QByteArray() : executable.left(slash + 1);
#else
    QString folder = QFileInfo(SystemText(executable)).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return SystemBytes(QDir::toNativeSeparators(folder));
#endif
}

namespace {

bool MayWriteBeside(const QByteArray& file) {
    if (MayWrite(FolderOf(file)))
        return true;
    const QByteArray target = FollowLinks(file);
    return StateOf(target) == FileState::Regular && MayWrite(target);
}

} // namespace

ScoreLocation ScoreFileLocation() {
    const QByteArray folder = GetAppFolder();
    const QByteArray beside = folder.isEmpty() ? QByteArray() : folder + "ZMR.dat";
    if (!beside.isEmpty() && MayWriteBeside(beside))
        return {beside, false, beside};
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        return {};
    const QByteArray file =
        SystemBytes(QDir::toNativeSeparators(data + QStringLiteral("/ZMR.dat")));
    // Until the first save makes the data folder's file; anything of that name, even what is
    // no score file, is the data folder's own.
    const bool startsBeside = !beside.isEmpty() && StateOf(file) == FileState::Missing;
    return {file, true, startsBeside ? beside : file};
}

bool SaveScoreFileAt(const ScoreLocation& where, const ScoreData& loaded, const ScoreData& data) {
    if (where.inDataFolder && !QDir().mkpath(QFileInfo(SystemText(where.file)).path()))
        return NotWritten(where.file, "the data folder cannot be made");
    return SaveScoreFile(where.file, loaded, data);
}
