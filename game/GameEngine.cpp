// The game: questions, scoring by answer speed, the game clock and the window's three states
// (idle, playing, finished).

#include "game/GameUnit.h"

#include "platform/Application.h"
#include "platform/Colors.h"
#include "platform/Seams.h"
#include "scores/ScoreUnit.h"

#include <algorithm>

namespace {

const QString Words[4] = {QStringLiteral("赤"), QStringLiteral("青"), QStringLiteral("黄"),
                          QStringLiteral("緑")};
const QColor Colors[4] = {clRed, clBlue, clYellow, clGreen};

// One step of the clock that answers are timed on. The monotonic clock reads in nanoseconds, but
// an answer's worth is bounded by a clock step: two answers closer together than this (both
// keys pressed at once, or a key repeating) count as given within the same step.
constexpr double AnswerClockStep = 0.016; // seconds

} // namespace

void TGameForm::NextQuestion() {
    const int word = Random(GameKind);
    CharLabel->SetCaption(Words[word]);
    CharIndex = word;
    const int color = Random(GameKind);
    SetFontColor(CharLabel, Colors[color]);
    ColorIndex = color;
}

void TGameForm::Answer(bool correct) {
    const double now = double(MonotonicNs());
    const double elapsed = (now - LastAnswerTime) / 1e9;
    double value = 1.0;
    if (elapsed >= AnswerClockStep) {
        value = 1.0 / elapsed;
        LabelNowSpeed->SetCaption(QString::asprintf("%3.2f", value));
    } else {
        LabelNowSpeed->SetCaption(QStringLiteral("---"));
    }
    LastAnswerTime = now;
    if (correct) {
        ++SuccessCount;
        Score += value;
    } else {
        ++FailerCount;
        Score -= 5.0 * value;
    }
    ShowScore();
    ShowCounts();
    NextQuestion();
}

void TGameForm::ActionEnterExecute(QObject*) {
    Answer(CharIndex == ColorIndex);
}

void TGameForm::ActionSpaceExecute(QObject*) {
    Answer(CharIndex != ColorIndex);
}

void TGameForm::Timer1Timer(QObject* sender) {
    const int position = std::min(ProgressBar->value() + 1, ProgressBar->maximum());
    ProgressBar->setValue(position);
    if (position == LimitTicks)
        ActionEndExecute(sender);
    const int seconds = position / 4;
    if (seconds > 0) {
        AverageSpeed = double(SuccessCount + FailerCount) / seconds;
        LabelSpeed->SetCaption(QString::asprintf("%3.2f", AverageSpeed));
    }
    if (position % 12 == 0)
        LabelNowSpeed->SetCaption(QStringLiteral("0.00"));
    LabelLimitTime->SetCaption(QStringLiteral("残り: %1秒").arg((LimitTicks - position) / 4));
    ShowScore();
}

void TGameForm::cbGameTimeChange(QObject*) {
    LimitTicks = cbGameTime->currentIndex() * 240;
    if (LimitTicks == 0)
        LimitTicks = 120;
    UpdateRecordGuide();
    ActionResetExecute(this);
}

void TGameForm::UpdateRecordGuide() {
    const bool notOneMinute = cbGameTime->currentIndex() != 1;
    LabelRecordGuide->setVisible(notOneMinute);
    PanelHideScore->setVisible(notOneMinute);
}

void TGameForm::ActionForDebugExecute(QObject*) {
    const int target = LimitTicks * 95 / 100;
    if (ProgressBar->value() < target)
        ProgressBar->setValue(target);
}

void TGameForm::ActionResetExecute(QObject*) {
    Randomize(static_cast<std::uint32_t>(CalendarSeconds()));
    Score = 0;
    SuccessCount = 0;
    FailerCount = 0;
    ProgressBar->setValue(0);
    ProgressBar->setMaximum(LimitTicks);
    ShowScore();
    ShowCounts();
    LabelSpeed->SetCaption(QStringLiteral("0.00"));
    CharLabel->SetCaption(QString());
    PanelMsg->show();
    ImageHint->show();
    Timer2->SetEnabled(true);
}

void TGameForm::ActionStartExecute(QObject* sender) {
    ActionResetExecute(sender);
    Timer2->SetEnabled(false);
    PanelMsg->hide();
    PanelRules->hide();
    Score = 0;
    if (rbMode4->isChecked())
        GameKind = 4;
    else if (rbMode3->isChecked())
        GameKind = 3;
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
    Timer1->SetEnabled(true);
    LastAnswerTime = double(MonotonicNs());
}

void TGameForm::StopGame() {
    Timer1->SetEnabled(false);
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
    {
        auto* results = new TScoreForm(this);
        struct Release {
            TScoreForm* form;
            ~Release() { form->Release(); }
        } release{results};
        results->ShowModal();
    }
    ShowHiScores();
    CharLabel->SetCaption(QString());
    PanelMsg->show();
}

void TGameForm::ActionAbortExecute(QObject*) {
    StopGame();
    CharLabel->SetCaption(QString());
    PanelMsg->show();
    Timer2->SetEnabled(true);
}
