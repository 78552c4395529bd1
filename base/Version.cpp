// SPDX-License-Identifier: MIT
#include "base/Version.h"

#ifndef ZANMIRA_VERSION
#error "base/CMakeLists.txt defines the version for this file"
#endif

QString programVersion() {
    return QStringLiteral(ZANMIRA_VERSION);
}
