// SPDX-License-Identifier: MIT
// The game: questions, scoring by answer speed, the game clock and the window's three states
// (idle, playing, finished).

#include "game/GameUnit.h"

#include "base/StatusText.h"
#include "forms/Application.h"
#include "forms/Colors.h"
#include "results/ScoreUnit.h"

#include <algorithm>

namespace {

const QString Words[4] = {QStringLiteral("赤"), QStringLiteral("青"), QStringLiteral("黄"),
                          QStringLiteral("緑")};
const QColor Colors[4] = {clRed, clBlue, clYellow, clGreen};

} // namespace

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
    RunModal<TScoreForm>(this, shown, scores_, site_);
    showHiScores();
}
