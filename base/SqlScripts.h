// SPDX-License-Identifier: MIT
#pragma once
// Numbered SQL scripts compiled in as resources (":/prefix/sql/NNNN_what.sql"), as the game's
// history and the ranking site's store keep their migrations: the scripts in the order of
// their numbers, and a script's statements one by one.

#include <QString>
#include <QStringList>
#include <map>

// The scripts "NNNN_what.sql" (four digits, then lower-case letters, digits and "_") of a
// folder, by their number. Other files are passed over.
std::map<int, QString> numberedSqlScripts(const QString& folder);

// The statements of a script: each ends with ";" at the end of a line (the ";" left out);
// blank lines and "--" comment lines are passed over.
QStringList splitSqlStatements(const QString& text);
