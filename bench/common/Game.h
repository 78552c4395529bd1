// SPDX-License-Identifier: MIT
#pragma once
// Sets up the program as app/main.cpp does, for benchmarks that drive the real main window:
// the score file goes to a temporary folder, and the results dialog and message boxes are
// answered at once, so that games run back to back without a player.

#include "forms/Application.h"
#include "forms/Seams.h"
#include "game/GameUnit.h"

#include <QTemporaryDir>

namespace bench {

// Without a display the benchmarks run on the offscreen platform.
inline void choosePlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline void setUpGame(const QTemporaryDir& folder) {
    Application->Initialize();
    Application->SetHintPause(100);
    Application->SetHintHidePause(25000);
    Application->SetTitle(QStringLiteral("Zanmira!"));
    const QString exe = folder.filePath(QStringLiteral("zanmira"));
    Services().executablePath = [exe] { return exe; };
    FormServices().modal = [](TForm&) {};
    FormServices().messageBox = [](const TMessageBoxRequest&) { return int(mrOk); };
    Services().openAddress = [](QObject*, const QString&) {};
    Application->CreateForm(GameForm);
}

// Picks the game time by its entry ("0.5", "1", ... "5"), as the player does.
inline void chooseGameTime(int index) {
    GameForm->cbGameTime->setCurrentIndex(index);
    GameForm->cbGameTimeChange(GameForm->cbGameTime);
}

} // namespace bench
