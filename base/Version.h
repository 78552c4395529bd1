// SPDX-License-Identifier: MIT
#pragma once
// The program's version ("MAJOR.MINOR"): the project's VERSION in the top-level CMakeLists.txt,
// the only place it is written. The title, the version dialog, --version of both programs, the
// Windows version record and the packages all take it from there.

#include <QString>

QString programVersion();
