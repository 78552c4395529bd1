// SPDX-License-Identifier: MIT
#pragma once
// The server's options, one row each: its names, its value, its line of --help and how it is
// read. The table's order is the order of --help and of the checks: the first wrong option
// in it is the one a refused command line names.

#include "server/Options.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The options read so far, and what one option leaves for a later one.
struct OptionDraft {
    ServerOptions options;
    QString password;                   // from --db-password-file, for --db
    std::optional<qint64> recordOffset; // --record-offset, for --scramble-table
};

struct OptionRow {
    const char* name;
    const char* valueName = nullptr; // none: a switch
    const char* help = nullptr;
    // Reads the option's values (none when it is not given; the last one counts where one
    // is taken) into the draft: an empty text, or why the command line is refused. None for
    // --help and --version, which ParseOptions answers itself.
    std::function<QString(const QString& name, const QStringList& values, OptionDraft& draft)> read;
    const char* shortName = nullptr;
};

const std::vector<OptionRow>& serverOptionTable();
