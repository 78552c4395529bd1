// SPDX-License-Identifier: MIT
// The results dialog: its controls, what it copies from the main window when shown, the
// one-minute high score, and the ways to the ranking list and the registration.

#include "results/ScoreUnit.h"

#include "assets/Look.h"
#include "assets/Pictures.h"
#include "base/Sjis.h"
#include "base/StatusText.h"
#include "forms/Application.h"
#include "register/RecordUnit.h"

#include <QLocale>
#include <array>
#include <charconv>
#include <cmath>

namespace {

const QString PGothic = QStringLiteral("ＭＳ Ｐゴシック");

const QString NotOneMinuteHint = QStringLiteral("※1分間以外のゲームではスコアは記録できません。");
const QString NegativeScoreHint = QStringLiteral("マイナスのスコアは登録できません。");
const QString AlreadySentHint = QStringLiteral("同じスコアを再度登録することはできません。");

TSpeedButton* speedButton(QWidget* parent, const char* name, const QString& caption, QRect place,
                          bool flat) {
    auto* b = new TSpeedButton(parent, caption);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(place);
    b->SetFlat(flat);
    b->SetTransparent(flat);
    return b;
}

} // namespace

QString FloatToText(double value, const QString& decimalPoint) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0"); // also for -0
    // The general form with 15 significant digits chooses the notation after rounding, with
    // exactly the bounds wanted (fixed from 1e-4 to below 1e15) and no trailing zeros.
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::general, 15);
    if (error != std::errc())
        return {};
    const QString text = QString::fromLatin1(buffer.data(), end - buffer.data());
    QString mantissa = text;
    QString exponent;
    if (const qsizetype e = text.indexOf(QLatin1Char('e')); e >= 0) {
        mantissa = text.left(e);
        QString digits = text.mid(e + 1);
        const bool negative = digits.startsWith(QLatin1Char('-'));
        if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+')))
            digits.remove(0, 1);
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        exponent = QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + digits;
    }
    mantissa.replace(QLatin1Char('.'), decimalPoint);
    return mantissa + exponent;
}

TScoreForm::TScoreForm(QWidget* owner, const GameSummary& figures,
                       const std::optional<HighScoreChange>& highScore,
                       RegistrationFields registration, const SiteAddresses& site)
    : TForm(owner, Border::Dialog), figures_(figures), highScore_(highScore),
      registration_(std::move(registration)), site_(site) {
    setObjectName(QStringLiteral("ScoreForm"));
    SetCaption(QStringLiteral("ゲーム結果"));
    SetClientSize(513, 256);
    createControls();
    createCommands();

    SetHint(BtnShowRanking,
            QStringLiteral("クリックすると、ブラウザが起動して、インターネット上に設けられた\n"
                           "スコアランキングサイトへアクセスします。\n"
                           "（アクセス先は、作者運営サイト ") +
                RankingHost() + QStringLiteral(" 内の専用ページです。）"));
    SetHint(
        BtnRecordToRanking,
        QStringLiteral("インターネット上に設けられたスコアランキングサイトへスコアを登録します。\n"
                       "お気軽にご登録下さい！\n"
                       "※送信されるのはスコア情報だけです。個人情報は一切流出しません。\n"
                       "（登録にはブラウザを使用しますが、処理は自動的に行われます。）"));

    connect(this, &TForm::Shown, this, &TScoreForm::onShown);
}

void TScoreForm::createControls() {
    setFont(MakeFont(PGothic, 12));
    SetColor(clYellow);

    PanelMain = CreatePanel(Client(), "PanelMain", {3, 3, 507, 250}, InfoBackgroundColor());
    QWidget* m = PanelMain;
    // The button faces first, so that the labels and the buttons lie above them.
    recordFace = CreateImage(m, "Image2", {232, 160, 250, 21});
    recordFace->SetAutoSize(true);
    recordFace->SetPicture(PictureButtonFace());
    showRankingFace = CreateImage(m, "Image1", {232, 136, 250, 21});
    showRankingFace->SetAutoSize(true);
    showRankingFace->SetPicture(PictureButtonFace());
    LabelMsg1 = CreateLabel(m, "LabelMsg1",
                            QStringLiteral("今回のスコアをインターネット上のスコアランキングに"),
                            {208, 80, 0, 0});
    LabelMsg2 = CreateLabel(m, "LabelMsg2", QStringLiteral("登録しますか？ ぜひ、ご登録下さい！"),
                            {208, 96, 0, 0});
    LabelMsg3 = CreateLabel(m, "LabelMsg3",
                            QStringLiteral("上位 100スコアを公開中です。見るだけでもどうぞ。"),
                            {208, 112, 0, 0});
    BtnShowRanking = speedButton(m, "BtnShowRanking", QStringLiteral("スコアランキングを見る (&S)"),
                                 {232, 136, 250, 21}, true);
    BtnRecordToRanking =
        speedButton(m, "BtnRecordToRanking", QStringLiteral("今回のスコアを登録する (&R)"),
                    {232, 160, 250, 21}, true);
    closeButton =
        speedButton(m, "SpeedButton3", QStringLiteral("閉じる (ESC)"), {376, 208, 120, 22}, false);

    PanelScore = CreatePanel(m, "PanelScore", {16, 16, 176, 217}, Qt::white, TBevelCut::Lowered);
    QWidget* s = PanelScore;
    ImageScore = CreateImage(s, "ImageScore", {8, 8, 160, 85});
    LabelScore = CreateLabel(s, "LabelScore", QStringLiteral("LabelScore"), {24, 32, 129, 55},
                             false, TAlignment::Right);
    LabelScore->SetTransparent(true);
    LabelScoreDetail = CreateLabel(s, "LabelScoreDetail", QStringLiteral("-"), {8, 96, 160, 12},
                                   false, TAlignment::Right);
    SetBackground(LabelScoreDetail, Qt::white);
    SetFontColor(LabelScoreDetail, clGray);
    labelSuccessCaption = CreateLabel(s, "Label1", QStringLiteral("正答数："), {8, 120, 0, 0});
    LabelSuccess = CreateLabel(s, "LabelSuccess", QStringLiteral("0"), {56, 120, 112, 12}, false,
                               TAlignment::Right);
    labelFailerCaption = CreateLabel(s, "Label2", QStringLiteral("誤答数："), {8, 136, 0, 0});
    LabelFailer = CreateLabel(s, "LabelFailer", QStringLiteral("0"), {56, 136, 112, 12}, false,
                              TAlignment::Right);
    labelPercentCaption = CreateLabel(s, "Label3", QStringLiteral("正答率："), {8, 152, 0, 0});
    LabelPercent = CreateLabel(s, "LabelPercent", QStringLiteral("0"), {56, 152, 112, 12}, false,
                               TAlignment::Right);
    labelSpeedCaption = CreateLabel(s, "Label4", QStringLiteral("平均回答速度："), {8, 168, 0, 0});
    LabelSpeed = CreateLabel(s, "LabelSpeed", QStringLiteral("0"), {103, 168, 65, 17}, false,
                             TAlignment::Right);
    LabelHS = CreateLabel(s, "LabelHS", QStringLiteral("過去のハイスコア："), {8, 192, 0, 0});
    LabelHiScore = CreateLabel(s, "LabelHiScore", QStringLiteral("0"), {103, 192, 65, 17}, false,
                               TAlignment::Right);

    // The thanks banner lies above the high-score banner: with both visible, it is the one seen.
    PanelTitle = CreatePanel(m, "PanelTitle", {200, 16, 300, 40}, InfoBackgroundColor());
    highScoreBanner = CreateImage(PanelTitle, "ImageSysMsg1", {0, 0, 300, 40});
    highScoreBanner->SetPicture(PictureHighScoreBanner());
    thanksBanner = CreateImage(PanelTitle, "ImageSysMsg2", {0, 0, 300, 40});
    thanksBanner->SetPicture(PictureThanksBanner());
}

void TScoreForm::createCommands() {
    actionList = new TActionList(this);
    actionList->setObjectName(QStringLiteral("ActionList1"));
    ActionExit = new TAction(actionList, "ActionExit", QStringLiteral("ActionExit"),
                             ShortCut(Qt::Key_Escape));
    ActionScore = new TAction(actionList, "ActionScore", QStringLiteral("ActionScore"),
                              ShortCut(Qt::Key_S, Qt::ControlModifier));
    ActionRecord = new TAction(actionList, "ActionRecord", QStringLiteral("ActionRecord"),
                               ShortCut(Qt::Key_R, Qt::ControlModifier));
    connect(ActionExit, &TAction::Executed, this, &TScoreForm::closeDialog);
    connect(ActionScore, &TAction::Executed, this, &TScoreForm::openRanking);
    connect(ActionRecord, &TAction::Executed, this, &TScoreForm::recordIfAllowed);
    SetActionList(actionList);

    connect(BtnShowRanking, &QAbstractButton::clicked, this,
            [this] { SafeCall([this] { openRanking(); }); });
    connect(BtnRecordToRanking, &QAbstractButton::clicked, this,
            [this] { SafeCall([this] { openRegistration(); }); });
    connect(closeButton, &QAbstractButton::clicked, this,
            [this] { SafeCall([this] { closeDialog(); }); });
}

void TScoreForm::onShown() {
    // The figures as the main window shows them, in the same face and colour.
    ImageScore->SetPicture(PictureScoreFrame());
    LabelScore->setFont(ScoreFont());
    SetFontColor(LabelScore, ScoreColor(figures_.score));
    LabelScore->SetCaption(ScoreText(figures_.score));
    LabelSuccess->SetCaption(QString::number(figures_.success));
    LabelFailer->SetCaption(QString::number(figures_.failer));
    LabelPercent->SetCaption(HitRateText(figures_.success, figures_.failer));
    LabelSpeed->SetCaption(SpeedText(figures_.averageSpeed));
    LabelScoreDetail->SetCaption(QStringLiteral("（詳細：") +
                                 FloatToText(figures_.score, QLocale::system().decimalPoint()) +
                                 QStringLiteral("）"));

    // Only one-minute games count for high scores and the ranking.
    if (!figures_.oneMinute) {
        disableRecording();
        return;
    }

    // The high score from before the game, for a game of either mode.
    if (highScore_)
        LabelHiScore->SetCaption(QString::number(highScore_->before));
    const bool newHiScore = highScore_ && highScore_->raised();
    highScoreBanner->setVisible(newHiScore);
    thanksBanner->setVisible(!newHiScore);

    // The lock-out looks at the exact score: a displayed 0 may still be below zero.
    if (figures_.score < 0) {
        lockRecording(NegativeScoreHint);
        LabelMsg1->setEnabled(false);
        LabelMsg2->setEnabled(false);
    }
}

void TScoreForm::disableRecording() {
    lockRecording(NotOneMinuteHint);
    LabelMsg1->setEnabled(false);
    LabelMsg2->setEnabled(false);
    LabelMsg3->SetCaption(NotOneMinuteHint);
    SetFontColor(LabelMsg3, clRed);
    BtnShowRanking->setEnabled(false);
    LabelHS->setEnabled(false);
    LabelHiScore->setEnabled(false);
}

void TScoreForm::lockRecording(const QString& reason) {
    BtnRecordToRanking->setEnabled(false);
    SetHint(BtnRecordToRanking, reason);
}

void TScoreForm::lockAfterSending() {
    lockRecording(AlreadySentHint);
}

void TScoreForm::openRanking() {
    OpenAddress(this, FromSjis(site_.ranking));
}

void TScoreForm::closeDialog() {
    Close();
}

void TScoreForm::recordIfAllowed() {
    if (BtnRecordToRanking->isEnabled())
        openRegistration();
}

// Runs from the record button, from its access key R and from Ctrl+R, and only while the button
// is enabled. The registration dialog opens here, modally, with this dialog as owner; the name
// and URL it leaves go to the next one and to this dialog's owner as it closes. Once it closes
// with a sent registration, lockAfterSending() keeps the same score from being sent twice.
void TScoreForm::openRegistration() {
    const int result = RunModalWith<TRecordForm>(
        this,
        [this](TRecordForm& registration) {
            connect(&registration, &TRecordForm::fieldsKept, this,
                    [this](const RegistrationFields& fields) {
                        registration_ = fields;
                        emit fieldsKept(fields);
                    });
        },
        figures_, registration_, site_.record);
    if (result != mrOk)
        return;
    Application->MessageBox(
        QStringLiteral("ブラウザに情報を送信しました。\n以後の処理は、ブラウザが行います。"),
        QStringLiteral("スコア登録"), TMsgIcon::Information, TMsgButtons::Ok);
    lockAfterSending();
}
