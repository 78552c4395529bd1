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
void TGameForm::NextQuestion() {
    CharLabel->SetCaption(Words[game.question().word]);
    SetFontColor(CharLabel, Colors[game.question().colour]);
}

void TGameForm::Answer(AnswerKey key) {
    const AnswerOutcome outcome = game.answer(key);
    LabelNowSpeed->SetCaption(outcome.record.withinStep ? QStringLiteral("---")
                                                        : SpeedText(outcome.speed));
    ShowScore();
    ShowCounts();
    NextQuestion();
}

void TGameForm::ActionEnterExecute(QObject*) {
    Answer(AnswerKey::Enter);
}

void TGameForm::ActionSpaceExecute(QObject*) {
    Answer(AnswerKey::Space);
}

void TGameForm::Timer1Timer(QObject* sender) {
    const bool end = game.tick();
    ProgressBar->setValue(game.ticks());
    // The results dialog opens inside this tick; the figures below follow once it closed.
    if (end)
        ActionEndExecute(sender);
    else
        timeGameEnd();
    const int position = game.ticks();
    if (game.takeAverageSpeed())
        LabelSpeed->SetCaption(SpeedText(game.averageSpeed()));
    if (position % 12 == 0)
        LabelNowSpeed->SetCaption(QStringLiteral("0.00"));
    LabelLimitTime->SetCaption(
        QStringLiteral("残り: %1秒")
            .arg((game.limitTicks() - position) / GameModel::kTicksPerSecond));
    ShowScore();
}

void TGameForm::timeGameEnd() {
    // The game's length is what the player is timed against: its last tick comes on time.
    gameClock->SetPreciseNext(gameClock->Enabled() && game.ticks() + 1 == game.limitTicks());
}

void TGameForm::cbGameTimeChange(QObject*) {
    const int index = cbGameTime->currentIndex();
    game.setLimitTicks(index == 0 ? 120 : index * 240);
    UpdateRecordGuide();
    ActionResetExecute(this);
}

void TGameForm::UpdateRecordGuide() {
    const bool notOneMinute = cbGameTime->currentIndex() != 1;
    LabelRecordGuide->setVisible(notOneMinute);
    PanelHideScore->setVisible(notOneMinute);
}

void TGameForm::ActionForDebugExecute(QObject*) {
    game.skipNearEnd();
    ProgressBar->setValue(game.ticks());
    timeGameEnd();
}

void TGameForm::ActionResetExecute(QObject*) {
    game.reset();
    ProgressBar->setMaximum(game.limitTicks());
    ProgressBar->setValue(game.ticks());
    ShowScore();
    ShowCounts();
    LabelSpeed->SetCaption(QStringLiteral("0.00"));
    CharLabel->SetCaption(QString());
    PanelMsg->show();
    ImageHint->show();
    attractTimer->SetEnabled(true);
}

void TGameForm::ActionStartExecute(QObject* sender) {
    ActionResetExecute(sender);
    attractTimer->SetEnabled(false);
    PanelMsg->hide();
    PanelRules->hide();
    game.start(selectedMode());
    NextQuestion();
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

void TGameForm::StopGame() {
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
    UpdateRecordGuide();
}

void TGameForm::ActionEndExecute(QObject*) {
    StopGame();
    game.finish();
    ShowResults(figures());
    CharLabel->SetCaption(QString());
    PanelMsg->show();
}

void TGameForm::ActionAbortExecute(QObject*) {
    StopGame();
    game.abort();
    if (!game.result().answers.empty())
        lastGame_ = game.result();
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
    f.score = game.score();
    f.success = game.successCount();
    f.failer = game.failerCount();
    f.averageSpeed = game.averageSpeed();
    f.mode = selectedMode();
    f.oneMinute = cbGameTime->currentIndex() == 1;
    return f;
}

void TGameForm::ShowResults(const GameSummary& shown) {
    RunModal<TScoreForm>(this, shown, scores, site);
    ShowHiScores();
}
