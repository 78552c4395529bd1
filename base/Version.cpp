// SPDX-License-Identifier: MIT
#include "base/Version.h"

#ifndef ZANMIRA_VERSION
#error "base/CMakeLists.txt defines the version for this file"
#endif

QString ProgramVersion() {
    return QStringLiteral(ZANMIRA_VERSION);
}
