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

TRecordForm::TRecordForm(QWidget* owner, const TGameFigures& figures, TScoreData& scores,
                         std::string recordUrl)
    : TForm(owner, Border::Dialog), figures_(figures), scores_(scores),
      recordUrl_(std::move(recordUrl)) {
    setObjectName(QStringLiteral("RecordForm"));
    SetCaption(QStringLiteral("スコア登録準備"));
    SetClientSize(310, 161);
    SetColor(ButtonFaceColor());
    setFont(MakeFont(PGothic, 12));
    createControls();

    OnShow = [this](QObject* sender) { FormShow(sender); };
    OnClose = [this](QObject* sender) { FormClose(sender); };
}

void TRecordForm::createControls() {
    QWidget* w = Client();

    Label1 = CreateLabel(w, "Label1",
                         QStringLiteral("インターネット上のスコアランキングサイトへ登録します。"),
                         {8, 8, 284, 12});
    Label2 = CreateLabel(w, "Label2",
                         QStringLiteral("あなたのお名前と、URL（省略可）を入力して下さい。"),
                         {8, 24, 261, 12});
    Label3 = CreateLabel(w, "Label3", QStringLiteral("&NAME："), {24, 52, 38, 12});

    EditName = edit(w, "EditName", 64, 48);
    // Names are half-width letters and digits: typed directly, never composed.
    EditName->setAttribute(Qt::WA_InputMethodEnabled, false);
    NameGuard = new TFieldGuard(EditName, TFieldGuard::Limit::Characters, MaxNameLength);
    Label3->SetFocusControl(EditName);

    Label5 = CreateLabel(w, "Label5", QStringLiteral("※半角英数字のみ"), {200, 56, 96, 12});
    Label6 = CreateLabel(w, "Label6", QStringLiteral("使用可能です。"), {212, 72, 79, 12});
    Label4 = CreateLabel(w, "Label4", QStringLiteral("&URL："), {24, 76, 28, 12});

    EditUrl = edit(w, "EditUrl", 64, 72);
    // Addresses are mostly typed directly, but the player may compose with the input method.
    EditUrl->setInputMethodHints(Qt::ImhPreferLatin);
    UrlGuard = new TFieldGuard(EditUrl, TFieldGuard::Limit::SjisBytes, MaxUrlBytes);
    Label4->SetFocusControl(EditUrl);

    BitBtn1 = new TBitBtn(w, QStringLiteral("送信"), mrOk);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    Place(BitBtn1, 224, 102, 75, 25);
    QIcon glyph(PictureSendGlyph());
    glyph.addPixmap(PictureSendGlyphDisabled(), QIcon::Disabled);
    BitBtn1->setIcon(glyph);
    BitBtn1->setIconSize(QSize(18, 18));
    SetHint(BitBtn1, QStringLiteral("ブラウザを起動して登録処理を行います。"));
    BitBtn1->setEnabled(false);
    SetDefaultButton(BitBtn1);

    const QFont small = MakeFont(PGothic, 11);
    Label7 =
        CreateLabel(w, "Label7", QStringLiteral("「送信」をクリックすると、ブラウザが起動しま"),
                    {8, 105, 204, 11});
    Label7->setFont(small);
    Label8 = CreateLabel(w, "Label8", QStringLiteral("す。登録処理は、ブラウザが自動で行います。"),
                         {8, 116, 212, 11});
    Label8->setFont(small);

    BitBtn2 = new TBitBtn(w, QStringLiteral("中止"), mrCancel);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    Place(BitBtn2, 224, 128, 75, 25);
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    SetHint(BitBtn2, QStringLiteral("登録をやめます。"));
    SetCancelButton(BitBtn2);

    Button1 = new QPushButton(QStringLiteral("セキュリティ・ポリシー(&S)"), w);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    Place(Button1, 24, 130, 150, 20);
    SetHint(Button1, QStringLiteral("送信される内容などについては、こちらをご覧下さい。"));

    setTabOrder(EditName, EditUrl);
    setTabOrder(EditUrl, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, Button1);

    connect(EditName, &QLineEdit::textChanged, this,
            [this] { SafeCall([this] { EditNameChange(EditName); }); });
    // TBitBtn has already connected the modal result, so it is set before the handler runs.
    connect(BitBtn1, &QAbstractButton::clicked, this,
            [this] { SafeCall([this] { BitBtn1Click(BitBtn1); }); });
    connect(Button1, &QAbstractButton::clicked, this,
            [this] { SafeCall([this] { Button1Click(Button1); }); });
}

void TRecordForm::FormShow(QObject*) {
    // The remembered texts are shown with their ends trimmed and nothing else changed: whatever
    // they hold inside stays, to be checked (the name) or mended by the player.
    name_.remembered = scores_.UserName;
    name_.shown = FromSjisExact(TrimControl(name_.remembered));
    url_.remembered = scores_.UserUrl;
    url_.shown = FromSjisExact(TrimControl(url_.remembered));
    NameGuard->Fill(name_.shown);
    UrlGuard->Fill(url_.shown);

    if (figures_.mode == 4 || figures_.mode == 3) {
        GameKind = figures_.mode;
    } else {
        Application->MessageBox(QStringLiteral("変数GameKindの値が不正です。"),
                                QStringLiteral("ERROR"), TMsgIcon::Error, TMsgButtons::Ok);
        GameKind = 0;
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

void TRecordForm::FormClose(QObject*) {
    scores_.UserName = writtenBack(EditName, name_);
    scores_.UserUrl = writtenBack(EditUrl, url_);
}

void TRecordForm::EditNameChange(QObject*) {
    const std::string name = fieldBytes(EditName, name_);
    BitBtn1->setEnabled(!TrimControl(name).empty());
    if (name.empty())
        return; // the warning keeps its colour
    // Characters that Shift_JIS cannot hold arrive as '?' and are refused like any other.
    const bool accepted = std::all_of(name.cbegin(), name.cend(), [](char c) {
        return acceptedNameByte(static_cast<unsigned char>(c));
    });
    const QColor colour = accepted ? windowTextColor() : clRed;
    SetFontColor(Label5, colour);
    SetFontColor(Label6, colour);
    SetFontColor(EditName, colour);
    if (!accepted)
        BitBtn1->setEnabled(false);
}

void TRecordForm::BitBtn1Click(QObject*) {
    const std::string url = TrimControl(fieldBytes(EditUrl, url_));
    const std::string name = TrimControl(fieldBytes(EditName, name_));
    const std::string record = BuildRecord();
    const std::string request = ComposeRequest(recordUrl_, record, GameKind, name, url);
    OpenAddress(this, FromSjis(request));
}

void TRecordForm::Button1Click(QObject*) {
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

std::string TRecordForm::BuildRecord() const {
    return BuildRecordText(ScoreText(figures_.score), SpeedText(figures_.averageSpeed),
                           QString::number(figures_.success), QString::number(figures_.failer),
                           TimeOfDay());
}

std::string TRecordForm::Scramble(std::string_view text) {
    return ::Scramble(text);
}
