// SPDX-License-Identifier: MIT
// The program's start-up, as app/main.cpp does it, reporting its first painted main window.

#include "FirstPaint.h"
#include "forms/Application.h"
#include "game/GameUnit.h"

int main(int argc, char* argv[]) {
    FirstPaint::mark("main");
    TApplication application(argc, argv);
    // Must follow the application object: the probe's constructor installs its event filter on
    // qApp.
    FirstPaint probe(argc, argv);
    FirstPaint::mark("application");
    try {
        theApplication->initialize();
        theApplication->setHintPause(100);
        theApplication->setHintHidePause(25000);
        theApplication->setTitle(QStringLiteral("Zanmira!"));
        FirstPaint::mark("initialized");
        TGameForm* mainForm = nullptr;
        theApplication->createForm(mainForm);
        FirstPaint::mark("window");
        // Set before the event loop starts, as the filter ignores paint events while it has no
        // window. After the first paint the probe ends the process from inside run(), unless
        // --idle was given.
        probe.watch(mainForm);
        theApplication->run();
    } catch (const Exception& error) {
        theApplication->showException(error);
    }
    return 0;
}
