// The status labels of the main window and the attract cycle that runs between games.

#include "game/GameUnit.h"

#include "platform/Colors.h"

std::int32_t BlinkCount = 0;

void TGameForm::ShowScore() {
    SetFontColor(LabelScore, Score >= 0 ? clBlue : clRed);
    LabelScore->SetCaption(QString::asprintf("%3.0f", Score));
}

void TGameForm::ShowCounts() {
    LabelSuccess->SetCaption(QString::number(SuccessCount));
    LabelFailer->SetCaption(QString::number(FailerCount));
    const std::int32_t total = SuccessCount + FailerCount;
    if (total <= 0)
        LabelPercent->SetCaption(QStringLiteral("---%"));
    else
        LabelPercent->SetCaption(QString::number(SuccessCount * 100 / total) + QLatin1Char('%'));
}

void TGameForm::ShowHiScores() {
    LabelHiScore4->SetCaption(QString::number(HiScore4));
    LabelHiScore3->SetCaption(QString::number(HiScore3));
}

void TGameForm::Timer2Timer(QObject*) {
    Timer2->SetInterval(250);
    if (BlinkCount < 5) {
        // The start banner blinks.
        if (!PanelMsg->isHidden()) {
            PanelMsg->hide();
        } else {
            PanelMsg->show();
            ++BlinkCount;
        }
    } else if (!ImageHint->isHidden()) {
        // The information icon and the pointer to the rules take turns.
        ImageHint->hide();
        PanelRules->show();
    } else {
        ImageHint->show();
        PanelRules->hide();
        ++BlinkCount;
    }
    if (BlinkCount >= 10) {
        Timer2->SetInterval(2500);
        BlinkCount = 0;
        PanelRules->show();
    }
}
