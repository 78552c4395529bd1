#include "game/GameUnit.h"

TGameForm* GameForm = nullptr;

TGameForm::TGameForm(QWidget* owner) : TForm(owner, Border::Single)
{
    setObjectName(QStringLiteral("GameForm"));
    SetCaption(QStringLiteral("脳を鍛える！ザンミラ Zanmira !!!   Ver 2.10"));
    SetClientSize(622, 404);
    SetColor(Qt::white);
}
