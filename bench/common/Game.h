// SPDX-License-Identifier: MIT
#pragma once
// Sets up the program as app/main.cpp does, for benchmarks that drive the real main window:
// the score file goes to a temporary folder, and the results dialog and message boxes are
// answered at once, so that games run back to back without a player.

#include "forms/Application.h"
#include "forms/Seams.h"
#include "game/GameUnit.h"
#include "probe/GameFormProbe.h"

#include <QTemporaryDir>

namespace bench {

// Without a display the benchmarks run on the offscreen platform.
inline void choosePlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Returns the main window, which the application object owns.
inline TGameForm* setUpGame(const QTemporaryDir& folder) {
    theApplication->initialize();
    theApplication->setHintPause(100);
    theApplication->setHintHidePause(25000);
    theApplication->setTitle(QStringLiteral("Zanmira!"));
    const QString exe = folder.filePath(QStringLiteral("zanmira"));
    services().executablePath = [exe] { return exe; };
    formServices().modal = [](TForm&) {};
    formServices().messageBox = [](const MessageBoxRequest&) { return int(MrOk); };
    services().openAddress = [](QObject*, const QString&) {};
    TGameForm* form = nullptr;
    theApplication->createForm(form);
    return form;
}

} // namespace bench
