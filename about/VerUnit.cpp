// SPDX-License-Identifier: MIT
#include "about/VerUnit.h"

#include "about/Credits.h"
#include "assets/Pictures.h"
#include "forms/Colors.h"

#include <QStyle>

namespace {

// An address too long for its field shows whole in the field's hint. A line edit sets its text
// two pixels in from either side and keeps a pixel for the cursor and one beside it.
void hintWhenCut(QLineEdit* e) {
    const int room = e->width() - 2 * 2 - 2;
    const bool fits = e->fontMetrics().horizontalAdvance(e->text()) <= room;
    SetHint(e, fits ? QString() : e->text());
}

// A one-line edit without border whose text can be selected and copied but not changed.
QLineEdit* addressEdit(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setFrame(false);
    e->setReadOnly(true);
    e->setTextMargins(0, 0, 0, 0);
    Place(e, left, top, 150, 15);
    QObject::connect(e, &QLineEdit::textChanged, e, [e] { hintWhenCut(e); });
    e->setText(text);
    e->setCursorPosition(0);
    return e;
}

} // namespace

TVersionForm::TVersionForm(QWidget* owner) : TForm(owner, Border::Dialog) {
    setObjectName(QStringLiteral("VersionForm"));
    SetCaption(QStringLiteral("バージョン情報"));
    SetClientSize(340, 168);
    SetColor(ButtonFaceColor());
    setFont(MakeFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));
    QWidget* client = Client();

    iconImage = new TImage(client);
    iconImage->setObjectName(QStringLiteral("Image1"));
    Place(iconImage, 16, 16, 32, 32);

    labelNameJa = CreateLabel(client, "Label1", QStringLiteral("ザンミラ"), {72, 8, 0, 0});
    SetFontColor(labelNameJa, clNavy);
    labelName = CreateLabel(client, "Label2", QStringLiteral("Zanmira!"), {72, 24, 0, 0});
    labelName->setFont(MakeFont(QStringLiteral("Arial"), 28));
    SetFontColor(labelName, clOlive);
    labelVersion = CreateLabel(client, "Label3", QStringLiteral("Version ") + ProgramVersion(),
                               {136, 56, 0, 0});
    labelVersion->setFont(MakeFont(QStringLiteral("Arial"), 16, true));
    SetFontColor(labelVersion, clGreen);

    separatorLine = new TBevel(client);
    separatorLine->setObjectName(QStringLiteral("Bevel1"));
    Place(separatorLine, 64, 80, 265, 3);

    labelCopyright = CreateLabel(client, "Label4", CopyrightLine(), {72, 96, 0, 0});
    labelSiteCaption =
        CreateLabel(client, "Label5", QStringLiteral("作者サイト："), {96, 122, 0, 0});
    labelMailCaption =
        CreateLabel(client, "Label6", QStringLiteral("作者メール："), {96, 144, 0, 0});

    // The stock OK button: the default button, first in the tab order and focused on opening.
    okButton = new TBitBtn(client, QStringLiteral("OK"), mrOk);
    okButton->setObjectName(QStringLiteral("BitBtn1"));
    // The style's check mark: its own OK icon is an arrow.
    okButton->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    okButton->setDefault(true);
    Place(okButton, 8, 120, 50, 25);
    SetDefaultButton(okButton);

    siteAddressField = addressEdit(client, "Edit1", AuthorSiteUrl(), 160, 120);
    mailAddressField = addressEdit(client, "Edit2", SupportMail(), 160, 144);

    setTabOrder(okButton, siteAddressField);
    setTabOrder(siteAddressField, mailAddressField);
    okButton->setFocus();

    connect(this, &TForm::Shown, this, &TVersionForm::onShown);
}

void TVersionForm::onShown() {
    iconImage->SetPicture(ApplicationIcon().pixmap(QSize(32, 32), devicePixelRatioF()));
}
