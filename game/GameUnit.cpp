// SPDX-License-Identifier: MIT
#include "game/GameUnit.h"

#include "about/VerUnit.h"
#include "analysis/AnalysisLoader.h"
#include "assets/Look.h"
#include "base/HighScore.h"
#include "base/RankingRecord.h"
#include "base/Sjis.h"
#include "base/StatusText.h"
#include "base/SystemFile.h"
#include "base/Version.h"
#include "forms/Application.h"
#include "forms/Colors.h"
#include "results/ScoreUnit.h"

#include <QApplication>
#include <QStyle>

namespace {

const QString Words[4] = {QStringLiteral("赤"), QStringLiteral("青"), QStringLiteral("黄"),
                          QStringLiteral("緑")};
const QColor Colors[4] = {clRed, clBlue, clYellow, clGreen};

// The style's own information picture, the one it draws when the desktop's icon theme has none.
// Asked plainly, the style first looks the icon up in the theme, reading the theme's index and
// folders: the longest single step of the first paint. The hint shows the style's picture on
// every desktop.
QPixmap InformationPicture(const QStyle& style) {
    const bool aware = QGuiApplication::desktopSettingsAware();
    QGuiApplication::setDesktopSettingsAware(false);
    const QIcon icon = style.standardIcon(QStyle::SP_MessageBoxInformation);
    QGuiApplication::setDesktopSettingsAware(aware);
    return icon.pixmap(32, 32);
}

} // namespace

TGameForm::TGameForm(QWidget* owner) : TForm(owner, Border::Single) {
    setObjectName(QStringLiteral("GameForm"));
    SetCaption(QStringLiteral("脳を鍛える！ザンミラ Zanmira !!!   Ver ") + ProgramVersion());
    SetClientSize(622, 404);
    createControls(*this);
    createCommands(*this);
    attractCycle_ =
        std::make_unique<AttractCycle>(*attractTimer, *PanelMsg, *ImageHint, *PanelRules);
    connectCommands();

    // The status display follows the model.
    connect(&game_, &GameModel::scoreChanged, this, &TGameForm::showScore);
    connect(&game_, &GameModel::countsChanged, this, &TGameForm::showCounts);
    connect(&game_, &GameModel::ticksChanged, ProgressBar, &QProgressBar::setValue);
    onGameTimeChosen();
    // A finished game goes into the history; a history that cannot take it says so in the
    // analysis window and the game plays on.
    connect(&game_, &GameModel::finished, this, [this](const GameResult& result) {
        lastGame_ = result;
        history_.append(result);
    });

    connect(this, &TForm::Shown, this, &TGameForm::onShown);
    connect(this, &TForm::Closing, this, &TGameForm::onClosing);
}

TGameForm::~TGameForm() = default;

void TGameForm::connectCommands() {
    connect(ActionStart, &TAction::Executed, this, &TGameForm::startGame);
    connect(ActionEnter, &TAction::Executed, this, [this] { answer(AnswerKey::Enter); });
    connect(ActionSpace, &TAction::Executed, this, [this] { answer(AnswerKey::Space); });
    connect(ActionEnd, &TAction::Executed, this, &TGameForm::endGame);
    connect(ActionAbort, &TAction::Executed, this, &TGameForm::abortGame);
    connect(ActionReset, &TAction::Executed, this, &TGameForm::resetGame);
    connect(ActionForDebug, &TAction::Executed, this, &TGameForm::skipNearEnd);
    connect(ActionHelp, &TAction::Executed, this, &TGameForm::openHelp);
    connect(GameExit, &TMenuItem::Clicked, this, &TForm::Close);
    connect(ScoreNet, &TMenuItem::Clicked, this, &TGameForm::openRanking);
    connect(ScoreClear, &TMenuItem::Clicked, this, &TGameForm::clearHighScores);
    connect(ScoreAnalysis, &TMenuItem::Clicked, this, &TGameForm::openAnalysis);
    connect(HelpVersion, &TMenuItem::Clicked, this, &TGameForm::showVersion);
    connect(HelpSite, &TMenuItem::Clicked, this, &TGameForm::openAuthorSite);
    connect(gameClock, &TTimer::Ticked, this, &TGameForm::onGameClockTick);
    connect(attractTimer, &TTimer::Ticked, this, [this] { attractCycle_->tick(); });
    connect(cbGameTime, &QComboBox::activated, this,
            [this] { SafeCall([this] { onGameTimeChosen(); }); });
    connect(LabelDetail, &TLabel::Clicked, this, [this] { SafeCall([this] { openHelp(); }); });
    connect(BtnCopyright, &QAbstractButton::clicked, this,
            [this] { SafeCall([this] { showVersion(); }); });
}

void TGameForm::onShown() {
    ImageHint->SetPicture(InformationPicture(*style()));
    loadScores();
    showHiScores();
    resetGame();
}

void TGameForm::onClosing() {
    saveScores();
}

// --- The game ---

// Shows the model's question: the word, then its colour.
void TGameForm::showQuestion() {
    CharLabel->SetCaption(Words[game_.question().word]);
    SetFontColor(CharLabel, Colors[game_.question().colour]);
}

// The score and the counts follow through the model's signals.
void TGameForm::answer(AnswerKey key) {
    const AnswerOutcome outcome = game_.answer(key);
    LabelNowSpeed->SetCaption(outcome.record.withinStep ? QStringLiteral("---")
                                                        : SpeedText(outcome.speed));
    showQuestion();
}

void TGameForm::onGameClockTick() {
    const bool end = game_.tick();
    // The results dialog opens inside this tick; the figures below follow once it closed.
    if (end)
        endGame();
    else
        timeGameEnd();
    if (game_.takeAverageSpeed())
        LabelSpeed->SetCaption(SpeedText(game_.averageSpeed()));
    if (game_.answerSpeedLapsed())
        LabelNowSpeed->SetCaption(QStringLiteral("0.00"));
    LabelLimitTime->SetCaption(
        QStringLiteral("残り: %1秒")
            .arg((game_.limitTicks() - game_.ticks()) / GameModel::kTicksPerSecond));
    showScore();
}

void TGameForm::timeGameEnd() {
    // The game's length is what the player is timed against: its last tick comes on time.
    gameClock->SetPreciseNext(gameClock->Enabled() && game_.ticks() + 1 == game_.limitTicks());
}

void TGameForm::onGameTimeChosen() {
    game_.chooseLength(cbGameTime->currentIndex());
    showRecordGuide();
    resetGame();
}

// Only a one-minute game counts for the high scores: any other shows the guide and hides
// the high scores.
void TGameForm::showRecordGuide() {
    const bool notOneMinute = !game_.isOneMinute();
    LabelRecordGuide->setVisible(notOneMinute);
    PanelHideScore->setVisible(notOneMinute);
}

void TGameForm::skipNearEnd() {
    game_.skipNearEnd();
    timeGameEnd();
}

void TGameForm::resetGame() {
    game_.reset();
    ProgressBar->setMaximum(game_.limitTicks());
    LabelSpeed->SetCaption(QStringLiteral("0.00"));
    CharLabel->SetCaption(QString());
    PanelMsg->show();
    ImageHint->show();
    attractTimer->SetEnabled(true);
}

void TGameForm::startGame() {
    resetGame();
    attractTimer->SetEnabled(false);
    PanelMsg->hide();
    PanelRules->hide();
    game_.start(selectedMode());
    showQuestion();
    PanelGameTime->hide();
    LabelRecordGuide->hide();
    SelectModeBox->setEnabled(false);
    rbMode4->setEnabled(false);
    rbMode3->setEnabled(false);
    ActionStart->SetEnabled(false);
    ActionStart->SetShortCut(0);
    ActionReset->SetEnabled(false);
    ActionAbort->SetEnabled(true);
    ActionEnter->SetEnabled(true);
    ActionSpace->SetEnabled(true);
    gameClock->SetEnabled(true);
    timeGameEnd();
}

void TGameForm::stopGame() {
    gameClock->SetEnabled(false);
    ActionStart->SetEnabled(true);
    ActionStart->SetShortCut(ActionEnter->ShortCut());
    ActionAbort->SetEnabled(false);
    ActionSpace->SetEnabled(false);
    ActionReset->SetEnabled(true);
    SelectModeBox->setEnabled(true);
    rbMode4->setEnabled(true);
    rbMode3->setEnabled(true);
    PanelGameTime->show();
    showRecordGuide();
}

void TGameForm::endGame() {
    stopGame();
    game_.finish();
    showResults(figures());
    CharLabel->SetCaption(QString());
    PanelMsg->show();
}

void TGameForm::abortGame() {
    stopGame();
    game_.abort();
    if (!game_.result().answers.empty())
        lastGame_ = game_.result();
    CharLabel->SetCaption(QString());
    PanelMsg->show();
    attractTimer->SetEnabled(true);
}

int TGameForm::selectedMode() const {
    if (rbMode4->isChecked())
        return 4;
    if (rbMode3->isChecked())
        return 3;
    return 0;
}

GameSummary TGameForm::figures() const {
    GameSummary f;
    f.score = game_.score();
    f.success = game_.successCount();
    f.failer = game_.failerCount();
    f.averageSpeed = game_.averageSpeed();
    f.mode = selectedMode();
    f.oneMinute = game_.isOneMinute();
    return f;
}

void TGameForm::showResults(const GameSummary& shown) {
    // Raised before the dialog shows it, so that a quit while the dialog is open keeps it.
    const std::optional<HighScoreChange> highScore = HighScoreAfterGame(shown, scores_);
    if (highScore)
        ApplyHighScore(*highScore, scores_);
    RunModalWith<TScoreForm>(
        this,
        [this](TScoreForm& results) {
            connect(&results, &TScoreForm::fieldsKept, this, &TGameForm::keepRegistrationFields);
        },
        shown, highScore, RegistrationFields{scores_.UserName, scores_.UserUrl}, site_);
    showHiScores();
}

void TGameForm::keepRegistrationFields(const RegistrationFields& fields) {
    scores_.UserName = fields.name;
    scores_.UserUrl = fields.url;
}

// --- The status display ---

void TGameForm::showScore() {
    SetFontColor(LabelScore, ScoreColor(game_.score()));
    LabelScore->SetCaption(ScoreText(game_.score()));
}

void TGameForm::showCounts() {
    LabelSuccess->SetCaption(QString::number(game_.successCount()));
    LabelFailer->SetCaption(QString::number(game_.failerCount()));
    LabelPercent->SetCaption(HitRateText(game_.successCount(), game_.failerCount()));
}

void TGameForm::showHiScores() {
    LabelHiScore4->SetCaption(QString::number(scores_.HiScore4));
    LabelHiScore3->SetCaption(QString::number(scores_.HiScore3));
}

// --- The menu commands ---

void TGameForm::loadScores() {
    scoreLocation_ = ScoreFileLocation();
    LoadScoreFile(scoreLocation_.readFrom, scores_);
    scoresLoaded_ = scores_;
}

void TGameForm::saveScores() {
    SaveScoreFileAt(scoreLocation_, scoresLoaded_, scores_);
}

void TGameForm::clearHighScores() {
    const int answer = Application->MessageBox(QStringLiteral("ハイスコアを削除しますか？"),
                                               QStringLiteral("確認"), TMsgIcon::Question,
                                               TMsgButtons::YesNo, mrYes);
    if (answer != mrYes)
        return;
    scores_.HiScore4 = 0;
    scores_.HiScore3 = 0;
    showHiScores();
}

void TGameForm::openAnalysis() {
    QString problem;
    const ShowAnalysisWindowEntry show = LoadAnalysisWindow(&problem);
    if (!show) {
        // An incomplete install: the game plays on without the window.
        Application->MessageBox(QStringLiteral("成績の分析を開けません。\n\n%1").arg(problem),
                                QStringLiteral("分析ウィンドウ実行失敗"), TMsgIcon::Error,
                                TMsgButtons::Ok);
        return;
    }
    show(this, lastGame_ ? &*lastGame_ : nullptr, history_);
}

void TGameForm::openRanking() {
    OpenAddress(this, FromSjis(site_.ranking));
}

void TGameForm::openHelp() {
    // Beside the program and nowhere else: with the program's folder unknown there is none.
    const QByteArray folder = GetAppFolder();
    const QByteArray path = folder + "ZMR.chm";
    if (folder.isEmpty() || StateOf(path) != FileState::Regular) {
        Application->MessageBox(
            QStringLiteral("ヘルプファイルが見つかりません。\n\nプログラムと同じフォルダに格納さ"
                           "れているかどうか、確認して下さい。"),
            QStringLiteral("ヘルプ実行失敗"), TMsgIcon::Warning, TMsgButtons::Ok);
        return;
    }
    OpenAddress(this, AddressOfFile(path));
}

void TGameForm::openAuthorSite() {
    OpenAddress(this, FromSjis(site_.site));
}

void TGameForm::showVersion() {
    RunModal<TVersionForm>(this);
}
