// SPDX-License-Identifier: MIT
#include "register/RecordUnit.h"

#include "assets/Pictures.h"
#include "base/RankingRecord.h"
#include "base/RankingRequest.h"
#include "base/Sjis.h"
#include "base/StatusText.h"
#include "forms/Application.h"
#include "forms/Colors.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

namespace {

const QString PGothic = QStringLiteral("ＭＳ Ｐゴシック");

QLineEdit* edit(QWidget* parent, const char* name, int left, int top) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    Place(e, left, top, 121, 20);
    return e;
}

QColor windowTextColor() {
    return QApplication::palette().color(QPalette::WindowText);
}

bool acceptedNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '%' ||
           c == '-';
}

} // namespace

TRecordForm::TRecordForm(QWidget* owner, const GameSummary& figures, RegistrationFields remembered,
                         std::string recordUrl)
    : TForm(owner, Border::Dialog), figures_(figures), remembered_(std::move(remembered)),
      recordUrl_(std::move(recordUrl)) {
    setObjectName(QStringLiteral("RecordForm"));
    SetCaption(QStringLiteral("スコア登録準備"));
    SetClientSize(310, 161);
    SetColor(ButtonFaceColor());
    setFont(MakeFont(PGothic, 12));
    createControls();

    connect(this, &TForm::Shown, this, &TRecordForm::onShown);
    connect(this, &TForm::Closing, this, &TRecordForm::onClosing);
}

void TRecordForm::createControls() {
    QWidget* w = Client();

    introLine1 = CreateLabel(
        w, "Label1", QStringLiteral("インターネット上のスコアランキングサイトへ登録します。"),
        {8, 8, 284, 12});
    introLine2 = CreateLabel(w, "Label2",
                             QStringLiteral("あなたのお名前と、URL（省略可）を入力して下さい。"),
                             {8, 24, 261, 12});
    labelName = CreateLabel(w, "Label3", QStringLiteral("&NAME："), {24, 52, 38, 12});

    EditName = edit(w, "EditName", 64, 48);
    // Names are half-width letters and digits: typed directly, never composed.
    EditName->setAttribute(Qt::WA_InputMethodEnabled, false);
    nameGuard = new FieldGuard(EditName, FieldGuard::Limit::Characters, MaxNameLength);
    labelName->SetFocusControl(EditName);

    nameRuleNote = CreateLabel(w, "Label5", QStringLiteral("※半角英数字のみ"), {200, 56, 96, 12});
    nameStatus = CreateLabel(w, "Label6", QStringLiteral("使用可能です。"), {212, 72, 79, 12});
    labelUrl = CreateLabel(w, "Label4", QStringLiteral("&URL："), {24, 76, 28, 12});

    EditUrl = edit(w, "EditUrl", 64, 72);
    // Addresses are mostly typed directly, but the player may compose with the input method.
    EditUrl->setInputMethodHints(Qt::ImhPreferLatin);
    urlGuard = new FieldGuard(EditUrl, FieldGuard::Limit::SjisBytes, MaxUrlBytes);
    labelUrl->SetFocusControl(EditUrl);

    sendButton = new TBitBtn(w, QStringLiteral("送信"), mrOk);
    sendButton->setObjectName(QStringLiteral("BitBtn1"));
    Place(sendButton, 224, 102, 75, 25);
    QIcon glyph(PictureSendGlyph());
    glyph.addPixmap(PictureSendGlyphDisabled(), QIcon::Disabled);
    sendButton->setIcon(glyph);
    sendButton->setIconSize(QSize(18, 18));
    SetHint(sendButton, QStringLiteral("ブラウザを起動して登録処理を行います。"));
    sendButton->setEnabled(false);
    SetDefaultButton(sendButton);

    const QFont small = MakeFont(PGothic, 11);
    sendNoteLine1 =
        CreateLabel(w, "Label7", QStringLiteral("「送信」をクリックすると、ブラウザが起動しま"),
                    {8, 105, 204, 11});
    sendNoteLine1->setFont(small);
    sendNoteLine2 =
        CreateLabel(w, "Label8", QStringLiteral("す。登録処理は、ブラウザが自動で行います。"),
                    {8, 116, 212, 11});
    sendNoteLine2->setFont(small);

    cancelButton = new TBitBtn(w, QStringLiteral("中止"), mrCancel);
    cancelButton->setObjectName(QStringLiteral("BitBtn2"));
    Place(cancelButton, 224, 128, 75, 25);
    cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    SetHint(cancelButton, QStringLiteral("登録をやめます。"));
    SetCancelButton(cancelButton);

    policyButton = new QPushButton(QStringLiteral("セキュリティ・ポリシー(&S)"), w);
    policyButton->setObjectName(QStringLiteral("Button1"));
    policyButton->setAutoDefault(false);
    Place(policyButton, 24, 130, 150, 20);
    SetHint(policyButton, QStringLiteral("送信される内容などについては、こちらをご覧下さい。"));

    setTabOrder(EditName, EditUrl);
    setTabOrder(EditUrl, sendButton);
    setTabOrder(sendButton, cancelButton);
    setTabOrder(cancelButton, policyButton);

    connect(EditName, &QLineEdit::textChanged, this, [this] { SafeCall([this] { checkName(); }); });
    // TBitBtn has already connected the modal result, so it is set before the handler runs.
    connect(sendButton, &QAbstractButton::clicked, this,
            [this] { SafeCall([this] { sendRegistration(); }); });
    connect(policyButton, &QAbstractButton::clicked, this,
            [this] { SafeCall([this] { showPolicy(); }); });
}

void TRecordForm::onShown() {
    // The remembered texts are shown with their ends trimmed and nothing else changed: whatever
    // they hold inside stays, to be checked (the name) or mended by the player.
    name_.remembered = remembered_.name;
    name_.shown = FromSjisExact(TrimControl(name_.remembered));
    url_.remembered = remembered_.url;
    url_.shown = FromSjisExact(TrimControl(url_.remembered));
    nameGuard->Fill(name_.shown);
    urlGuard->Fill(url_.shown);

    if (figures_.mode == 4 || figures_.mode == 3) {
        gameKind_ = figures_.mode;
    } else {
        Application->MessageBox(QStringLiteral("変数GameKindの値が不正です。"),
                                QStringLiteral("ERROR"), TMsgIcon::Error, TMsgButtons::Ok);
        gameKind_ = 0;
    }
    EditName->setFocus(Qt::OtherFocusReason);
}

// The Shift_JIS bytes that a field shows: those of the remembered text while the player has
// left it as it was shown.
std::string TRecordForm::fieldBytes(const QLineEdit* edit, const Remembered& remembered) {
    if (edit->text() == remembered.shown)
        return TrimControl(remembered.remembered);
    return ToSjisExact(edit->text());
}

// A remembered text that the player left as it was goes back as it came, byte for byte, its
// blanks and controls at the ends included.
std::string TRecordForm::writtenBack(const QLineEdit* edit, const Remembered& remembered) {
    if (edit->text() == remembered.shown)
        return remembered.remembered;
    return ToSjisExact(edit->text());
}

void TRecordForm::onClosing() {
    emit fieldsKept({writtenBack(EditName, name_), writtenBack(EditUrl, url_)});
}

void TRecordForm::checkName() {
    const std::string name = fieldBytes(EditName, name_);
    sendButton->setEnabled(!TrimControl(name).empty());
    if (name.empty())
        return; // the warning keeps its colour
    // Characters that Shift_JIS cannot hold arrive as '?' and are refused like any other.
    const bool accepted = std::all_of(name.cbegin(), name.cend(), [](char c) {
        return acceptedNameByte(static_cast<unsigned char>(c));
    });
    const QColor colour = accepted ? windowTextColor() : clRed;
    SetFontColor(nameRuleNote, colour);
    SetFontColor(nameStatus, colour);
    SetFontColor(EditName, colour);
    if (!accepted)
        sendButton->setEnabled(false);
}

void TRecordForm::sendRegistration() {
    const std::string url = TrimControl(fieldBytes(EditUrl, url_));
    const std::string name = TrimControl(fieldBytes(EditName, name_));
    const std::string record = buildRecord();
    const std::string request = ComposeRequest(recordUrl_, record, gameKind_, name, url);
    OpenAddress(this, FromSjis(request));
}

void TRecordForm::showPolicy() {
    Application->MessageBox(
        QStringLiteral(
            "<< 送信方法 >>\n"
            "スコア情報の送信は、あなたのPCに導入されているブラウザを使用して行われます。\n"
            "当ソフトウェアは、ブラウザに情報とアクセス先URLを送るのみで、独自にネットワークとの通"
            "信は行いません。\n"
            "\n"
            "<< 送信内容 >>\n"
            "当ソフトウェアがブラウザに対して送信するデータは、各種スコア情報と入力された名前・URL"
            "と送信時刻です。個人情報を勝手に収集して送信することはありません。\n"),
        QStringLiteral("セキュリティ・ポリシー"), TMsgIcon::Information, TMsgButtons::Ok);
}

std::string TRecordForm::buildRecord() const {
    return BuildRecordText(ScoreText(figures_.score), SpeedText(figures_.averageSpeed),
                           QString::number(figures_.success), QString::number(figures_.failer),
                           TimeOfDay());
}
