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

    Image1 = new TImage(client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Place(Image1, 16, 16, 32, 32);

    Label1 = CreateLabel(client, "Label1", QStringLiteral("ザンミラ"), {72, 8, 0, 0});
    SetFontColor(Label1, clNavy);
    Label2 = CreateLabel(client, "Label2", QStringLiteral("Zanmira!"), {72, 24, 0, 0});
    Label2->setFont(MakeFont(QStringLiteral("Arial"), 28));
    SetFontColor(Label2, clOlive);
    Label3 = CreateLabel(client, "Label3", QStringLiteral("Version ") + ProductVersion(),
                         {136, 56, 0, 0});
    Label3->setFont(MakeFont(QStringLiteral("Arial"), 16, true));
    SetFontColor(Label3, clGreen);

    Bevel1 = new TBevel(client);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Place(Bevel1, 64, 80, 265, 3);

    Label4 = CreateLabel(client, "Label4", CopyrightLine(), {72, 96, 0, 0});
    Label5 = CreateLabel(client, "Label5", QStringLiteral("作者サイト："), {96, 122, 0, 0});
    Label6 = CreateLabel(client, "Label6", QStringLiteral("作者メール："), {96, 144, 0, 0});

    // The stock OK button: the default button, first in the tab order and focused on opening.
    BitBtn1 = new TBitBtn(client, QStringLiteral("OK"), mrOk);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // The style's check mark: its own OK icon is an arrow.
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    BitBtn1->setDefault(true);
    Place(BitBtn1, 8, 120, 50, 25);
    SetDefaultButton(BitBtn1);

    Edit1 = addressEdit(client, "Edit1", AuthorSiteUrl(), 160, 120);
    Edit2 = addressEdit(client, "Edit2", SupportMail(), 160, 144);

    setTabOrder(BitBtn1, Edit1);
    setTabOrder(Edit1, Edit2);
    BitBtn1->setFocus();

    OnShow = [this](QObject* sender) { FormShow(sender); };
}

void TVersionForm::FormShow(QObject*) {
    Image1->SetPicture(ApplicationIcon().pixmap(QSize(32, 32), devicePixelRatioF()));
}
