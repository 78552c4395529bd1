// Zanmira: start-up of the program.

#include "game/GameUnit.h"
#include "platform/Application.h"

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        Application->SetHintPause(100);
        Application->SetHintHidePause(25000);
        Application->SetTitle(QStringLiteral("Zanmira!"));
        Application->CreateForm(GameForm);
        Application->Run();
    } catch (const Exception& error) {
        Application->ShowException(error);
    }
    return 0;
}
