/*
 * Sets the results dialog's caption and its 513 by 256 client size.
 */
#include "scores/ScoreUnit.h"

TScoreForm::TScoreForm(QWidget* owner) : TForm(owner, Border::Dialog)
{
    setObjectName(QStringLiteral("ScoreForm"));
    SetCaption(QStringLiteral("ゲーム結果"));
    SetClientSize(513, 256);
}
