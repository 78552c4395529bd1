// SPDX-License-Identifier: MIT
#include "analysis/AnalysisLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

ShowAnalysisWindowEntry loadAnalysisWindow(QString* problem) {
    static ShowAnalysisWindowEntry entry = nullptr;
    if (entry)
        return entry;
#ifdef Q_OS_UNIX
    // Linked into the program already (the tests): the same copy, with the same seams.
    entry =
        reinterpret_cast<ShowAnalysisWindowEntry>(dlsym(RTLD_DEFAULT, kShowAnalysisWindowSymbol));
    if (entry)
        return entry;
#endif
    // Kept loaded once loaded: the window's classes stay in use until the program ends.
    QLibrary library(
        QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kAnalysisLibraryName)));
    entry = reinterpret_cast<ShowAnalysisWindowEntry>(library.resolve(kShowAnalysisWindowSymbol));
    if (!entry && problem)
        *problem = library.errorString();
    return entry;
}
