// SPDX-License-Identifier: MIT
// The program's start-up, as app/main.cpp does it, reporting its first painted main window.

#include "FirstPaint.h"
#include "forms/Application.h"
#include "game/GameUnit.h"

int main(int argc, char* argv[]) {
    FirstPaint::Mark("main");
    TApplication application(argc, argv);
    FirstPaint probe(argc, argv);
    FirstPaint::Mark("application");
    try {
        Application->Initialize();
        Application->SetHintPause(100);
        Application->SetHintHidePause(25000);
        Application->SetTitle(QStringLiteral("Zanmira!"));
        FirstPaint::Mark("initialized");
        TGameForm* mainForm = nullptr;
        Application->CreateForm(mainForm);
        FirstPaint::Mark("window");
        probe.Watch(mainForm);
        Application->Run();
    } catch (const Exception& error) {
        Application->ShowException(error);
    }
    return 0;
}
