#include "about/VerUnit.h"

TVersionForm::TVersionForm(QWidget* owner) : TForm(owner, Border::Dialog)
{
    setObjectName(QStringLiteral("VersionForm"));
    SetCaption(QStringLiteral("バージョン情報"));
    SetClientSize(340, 168);
}
