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

const QString kWords[4] = {QStringLiteral("赤"), QStringLiteral("青"), QStringLiteral("黄"),
                           QStringLiteral("緑")};
const QColor kColors[4] = {kClRed, kClBlue, kClYellow, kClGreen};

// The style's own information picture, the one it draws when the desktop's icon theme has none.
// Asked plainly, the style first looks the icon up in the theme, reading the theme's index and
// folders: the longest single step of the first paint. The hint shows the style's picture on
// every desktop.
QPixmap informationPicture(const QStyle& style) {
    const bool aware = QGuiApplication::desktopSettingsAware();
    QGuiApplication::setDesktopSettingsAware(false);
    const QIcon icon = style.standardIcon(QStyle::SP_MessageBoxInformation);
    QGuiApplication::setDesktopSettingsAware(aware);
    return icon.pixmap(32, 32);
}

} // namespace

TGameForm::TGameForm(QWidget* owner) : TForm(owner, Border::Single) {
    setObjectName(QStringLiteral("GameForm"));
    setCaption(QStringLiteral("脳を鍛える！ザンミラ Zanmira !!!   Ver ") + programVersion());
    setClientSize(622, 404);
    createControls(*this);
    createCommands(*this);
    attractCycle_ =
        std::make_unique<AttractCycle>(*attractTimer, *panelMsg, *imageHint, *panelRules);
    connectCommands();

    // The status display follows the model.
    connect(&game_, &GameModel::scoreChanged, this, &TGameForm::showScore);
    connect(&game_, &GameModel::countsChanged, this, &TGameForm::showCounts);
    connect(&game_, &GameModel::ticksChanged, progressBar, &QProgressBar::setValue);
    onGameTimeChosen();
    // A finished game goes into the history; a history that cannot take it says so in the
    // analysis window and the game plays on.
    connect(&game_, &GameModel::finished, this, [this](const GameResult& result) {
        lastGame_ = result;
        history_.append(result);
    });

    connect(this, &TForm::shown, this, &TGameForm::onShown);
    connect(this, &TForm::closing, this, &TGameForm::onClosing);
    tickets_.setRequests(requests_);
}

TGameForm::~TGameForm() = default;

void TGameForm::connectCommands() {
    connect(actionStart, &TAction::executed, this, &TGameForm::startGame);
    connect(actionEnter, &TAction::executed, this, [this] { answer(AnswerKey::Enter); });
    connect(actionSpace, &TAction::executed, this, [this] { answer(AnswerKey::Space); });
    connect(actionEnd, &TAction::executed, this, &TGameForm::endGame);
    connect(actionAbort, &TAction::executed, this, &TGameForm::abortGame);
    connect(actionReset, &TAction::executed, this, &TGameForm::resetGame);
    connect(actionForDebug, &TAction::executed, this, &TGameForm::skipNearEnd);
    connect(actionHelp, &TAction::executed, this, &TGameForm::openHelp);
    connect(gameExit, &TMenuItem::clicked, this, &TForm::closeForm);
    connect(scoreNet, &TMenuItem::clicked, this, &TGameForm::openRanking);
    connect(scoreClear, &TMenuItem::clicked, this, &TGameForm::clearHighScores);
    connect(scoreAnalysis, &TMenuItem::clicked, this, &TGameForm::openAnalysis);
    connect(helpVersion, &TMenuItem::clicked, this, &TGameForm::showVersion);
    connect(helpSite, &TMenuItem::clicked, this, &TGameForm::openAuthorSite);
    connect(gameClock, &TTimer::ticked, this, &TGameForm::onGameClockTick);
    connect(attractTimer, &TTimer::ticked, this, [this] { attractCycle_->tick(); });
    connect(cbGameTime, &QComboBox::activated, this,
            [this] { safeCall([this] { onGameTimeChosen(); }); });
    connect(labelDetail, &TLabel::clicked, this, [this] { safeCall([this] { openHelp(); }); });
    connect(btnCopyright, &QAbstractButton::clicked, this,
            [this] { safeCall([this] { showVersion(); }); });
}

void TGameForm::onShown() {
    imageHint->setPicture(informationPicture(*style()));
    loadScores();
    showHiScores();
    resetGame();
    tickets_.setWanted(true);
}

void TGameForm::onClosing() {
    tickets_.setWanted(false);
    saveScores();
}

// --- The game ---

// Shows the model's question: the word, then its colour.
void TGameForm::showQuestion() {
    charLabel->setCaption(kWords[game_.question().word]);
    setFontColor(charLabel, kColors[game_.question().colour]);
}

// The score and the counts follow through the model's signals.
void TGameForm::answer(AnswerKey key) {
    const AnswerOutcome outcome = game_.answer(key);
    labelNowSpeed->setCaption(outcome.record.withinStep ? QStringLiteral("---")
                                                        : speedText(outcome.speed));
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
        labelSpeed->setCaption(speedText(game_.averageSpeed()));
    if (game_.answerSpeedLapsed())
        labelNowSpeed->setCaption(QStringLiteral("0.00"));
    labelLimitTime->setCaption(
        QStringLiteral("残り: %1秒")
            .arg((game_.limitTicks() - game_.ticks()) / GameModel::kTicksPerSecond));
    showScore();
}

void TGameForm::timeGameEnd() {
    // The game's length is what the player is timed against: its last tick comes on time.
    gameClock->setPreciseNext(gameClock->enabled() && game_.ticks() + 1 == game_.limitTicks());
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
    labelRecordGuide->setVisible(notOneMinute);
    panelHideScore->setVisible(notOneMinute);
}

void TGameForm::skipNearEnd() {
    game_.skipNearEnd();
    timeGameEnd();
}

void TGameForm::resetGame() {
    game_.reset();
    progressBar->setMaximum(game_.limitTicks());
    labelSpeed->setCaption(QStringLiteral("0.00"));
    charLabel->setCaption(QString());
    panelMsg->show();
    imageHint->show();
    attractTimer->setEnabled(true);
}

void TGameForm::startGame() {
    resetGame();
    attractTimer->setEnabled(false);
    panelMsg->hide();
    panelRules->hide();
    startModel();
    showQuestion();
    panelGameTime->hide();
    labelRecordGuide->hide();
    selectModeBox->setEnabled(false);
    rbMode4->setEnabled(false);
    rbMode3->setEnabled(false);
    actionStart->setEnabled(false);
    actionStart->setShortCut(0);
    actionReset->setEnabled(false);
    actionAbort->setEnabled(true);
    actionEnter->setEnabled(true);
    actionSpace->setEnabled(true);
    gameClock->setEnabled(true);
    timeGameEnd();
}

void TGameForm::startModel() {
    tickets_.setWanted(false);
    gameTicket_.clear();
    std::optional<Ticket> ticket;
    if (game_.isOneMinute())
        ticket = tickets_.take();
    if (ticket) {
        gameTicket_ = ticket->token;
        game_.start(selectedMode(), ticket->seed);
    } else {
        game_.start(selectedMode());
    }
}

void TGameForm::stopGame() {
    tickets_.setWanted(true);
    gameClock->setEnabled(false);
    actionStart->setEnabled(true);
    actionStart->setShortCut(actionEnter->shortCut());
    actionAbort->setEnabled(false);
    actionSpace->setEnabled(false);
    actionReset->setEnabled(true);
    selectModeBox->setEnabled(true);
    rbMode4->setEnabled(true);
    rbMode3->setEnabled(true);
    panelGameTime->show();
    showRecordGuide();
}

void TGameForm::endGame() {
    stopGame();
    game_.finish();
    showResults(figures());
    charLabel->setCaption(QString());
    panelMsg->show();
}

void TGameForm::abortGame() {
    stopGame();
    game_.abort();
    if (!game_.result().answers.empty())
        lastGame_ = game_.result();
    charLabel->setCaption(QString());
    panelMsg->show();
    attractTimer->setEnabled(true);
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
    const std::optional<HighScoreChange> highScore = highScoreAfterGame(shown, scores_);
    if (highScore)
        applyHighScore(*highScore, scores_);
    runModalWith<TScoreForm>(
        this,
        [this](TScoreForm& results) {
            connect(&results, &TScoreForm::fieldsKept, this, &TGameForm::keepRegistrationFields);
        },
        shown, highScore, RegistrationFields{scores_.userName, scores_.userUrl}, site_,
        PendingUpload{requests_.games, requests_.uploadTimeLimit, game_.result(), gameTicket_});
    showHiScores();
}

void TGameForm::keepRegistrationFields(const RegistrationFields& fields) {
    scores_.userName = fields.name;
    scores_.userUrl = fields.url;
}

// --- The status display ---

void TGameForm::showScore() {
    setFontColor(labelScore, scoreColor(game_.score()));
    labelScore->setCaption(scoreText(game_.score()));
}

void TGameForm::showCounts() {
    labelSuccess->setCaption(QString::number(game_.successCount()));
    labelFailer->setCaption(QString::number(game_.failerCount()));
    labelPercent->setCaption(hitRateText(game_.successCount(), game_.failerCount()));
}

void TGameForm::showHiScores() {
    labelHiScore4->setCaption(QString::number(scores_.hiScore4));
    labelHiScore3->setCaption(QString::number(scores_.hiScore3));
}

// --- The menu commands ---

void TGameForm::loadScores() {
    scoreLocation_ = scoreFileLocation();
    loadScoreFile(scoreLocation_.readFrom, scores_);
    scoresLoaded_ = scores_;
}

void TGameForm::saveScores() {
    saveScoreFileAt(scoreLocation_, scoresLoaded_, scores_);
}

void TGameForm::clearHighScores() {
    const int answer = theApplication->messageBox(QStringLiteral("ハイスコアを削除しますか？"),
                                                  QStringLiteral("確認"), TMsgIcon::Question,
                                                  TMsgButtons::YesNo, MrYes);
    if (answer != MrYes)
        return;
    scores_.hiScore4 = 0;
    scores_.hiScore3 = 0;
    showHiScores();
}

void TGameForm::openAnalysis() {
    QString problem;
    const ShowAnalysisWindowEntry show = loadAnalysisWindow(&problem);
    if (!show) {
        // An incomplete install: the game plays on without the window.
        theApplication->messageBox(QStringLiteral("成績の分析を開けません。\n\n%1").arg(problem),
                                   QStringLiteral("分析ウィンドウ実行失敗"), TMsgIcon::Error,
                                   TMsgButtons::Ok);
        return;
    }
    show(this, lastGame_ ? &*lastGame_ : nullptr, history_);
}

void TGameForm::openRanking() {
    openAddress(this, fromSjis(site_.ranking));
}

void TGameForm::openHelp() {
    // Beside the program and nowhere else: with the program's folder unknown there is none.
    const QByteArray folder = getAppFolder();
    const QByteArray path = folder + "ZMR.chm";
    if (folder.isEmpty() || stateOf(path) != FileState::Regular) {
        theApplication->messageBox(
            QStringLiteral("ヘルプファイルが見つかりません。\n\nプログラムと同じフォルダに格納さ"
                           "れているかどうか、確認して下さい。"),
            QStringLiteral("ヘルプ実行失敗"), TMsgIcon::Warning, TMsgButtons::Ok);
        return;
    }
    openAddress(this, addressOfFile(path));
}

void TGameForm::openAuthorSite() {
    openAddress(this, fromSjis(site_.site));
}

void TGameForm::showVersion() {
    runModal<TVersionForm>(this);
}
