#pragma once
// The high-score file ZMR.dat in the program's folder: read once at start, written once at exit.
// The byte format and its reading rules are in ScoreFormat.h.

#include "base/ScoreFormat.h"

#include <QString>

// At most this many bytes of the file are read; a larger file is not a score file of ours.
inline constexpr qint64 kMaxScoreFileBytes = 64 * 1024;

// Loads the file into `data` and returns true. A file that cannot be opened or read sets both
// high scores to 0, keeps the name and URL, and returns false. Never reports anything.
bool LoadScoreFile(const QString& path, TScoreData& data);

// Replaces the file with the record: a temporary file beside it is written, flushed to disk and
// renamed over it, so a write that fails half way leaves the old file whole. An existing file
// that is read-only, or a folder that cannot be written, is left alone: returns false, writes
// nothing, reports nothing. Read-only means no write permission for this user, or no write bit
// at all (the latter also holds for root, who may otherwise write anything).
bool SaveScoreFile(const QString& path, const TScoreData& data);

// The folder of the running executable with a trailing separator (native separators), as the
// file system names it. Empty when the executable's path is unknown.
QString GetAppFolder();

// GetAppFolder() + "ZMR.dat"; empty when the folder is unknown (the current directory is never
// used).
QString ScoreFilePath();
