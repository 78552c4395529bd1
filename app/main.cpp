// SPDX-License-Identifier: MIT
// Zanmira: start-up of the program.

#include "about/Credits.h"
#include "assets/Pictures.h"
#include "forms/Application.h"
#include "forms/QuitSignals.h"
#include "game/GameUnit.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    // Who the program is to the desktop: the launcher and icon it belongs to, and the folders of
    // its data and settings ("Zanmira Project/zanmira"), where the ranking site's host is read.
    QApplication::setApplicationName(QStringLiteral("zanmira"));
    QApplication::setApplicationVersion(ProductVersion());
    QApplication::setOrganizationName(AuthorName());
    QGuiApplication::setDesktopFileName(AppId());
    QApplication::setWindowIcon(ApplicationIcon());
    try {
        Application->Initialize();
        Application->SetHintPause(100);
        Application->SetHintHidePause(25000);
        Application->SetTitle(QStringLiteral("Zanmira!"));
        Application->CreateForm(GameForm);
        // A logout or a signal closes the main window, as Ctrl+Q does.
        TQuitSignals quitSignals(GameForm);
        Application->Run();
    } catch (const Exception& error) {
        // Start-up failed: the player is told, and whoever started the program sees a failure.
        Application->ShowException(error);
        return 1;
    }
    return 0;
}
