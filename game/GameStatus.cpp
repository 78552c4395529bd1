// SPDX-License-Identifier: MIT
// The status labels of the main window and the attract cycle that runs between games.

#include "game/GameUnit.h"

#include "assets/Look.h"
#include "base/StatusText.h"

std::int32_t BlinkCount = 0;

void TGameForm::ShowScore() {
    SetFontColor(LabelScore, ScoreColor(game.score()));
    LabelScore->SetCaption(ScoreText(game.score()));
}

void TGameForm::ShowCounts() {
    LabelSuccess->SetCaption(QString::number(game.successCount()));
    LabelFailer->SetCaption(QString::number(game.failerCount()));
    LabelPercent->SetCaption(HitRateText(game.successCount(), game.failerCount()));
}

void TGameForm::ShowHiScores() {
    LabelHiScore4->SetCaption(QString::number(scores.HiScore4));
    LabelHiScore3->SetCaption(QString::number(scores.HiScore3));
}

void TGameForm::Timer2Timer(QObject*) {
    attractTimer->SetInterval(250);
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
        attractTimer->SetInterval(2500);
        BlinkCount = 0;
        PanelRules->show();
    }
}
