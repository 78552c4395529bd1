// SPDX-License-Identifier: MIT
#pragma once
// The history's layout, in numbered steps: analysis/sql/NNNN_what.sql, compiled in. A file
// records the steps it has taken in schema_version; opening it takes the ones it lacks, all in
// one transaction, so that a history is either as it was or wholly up to date. A file of a
// layout newer than this program's is left as it is.

#include <QString>

class QSqlDatabase;

// The layout this program writes: the number of its last step.
int historyLayoutVersion();

struct HistoryUpgrade {
    enum class Outcome {
        Current,      // the file has this program's layout (now)
        Unreadable,   // not a database, or its version cannot be read
        OtherVersion, // a layout this program does not know; nothing was changed
        Failed        // a step failed; nothing was changed
    };
    Outcome outcome = Outcome::Current;
    int version = 0; // the file's layout, for OtherVersion
    QString reason;  // what the database said, for Unreadable and Failed
};

// Brings the open history up to this program's layout (a new file gets all of it).
HistoryUpgrade upgradeHistory(QSqlDatabase& db);
