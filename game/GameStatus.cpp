// SPDX-License-Identifier: MIT
// The status labels of the main window and the attract cycle that runs between games.

#include "game/GameUnit.h"

#include "assets/Look.h"
#include "base/StatusText.h"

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

void TGameForm::onAttractTick() {
    attractTimer->SetInterval(250);
    if (attractCount_ < 5) {
        // The start banner blinks.
        if (!PanelMsg->isHidden()) {
            PanelMsg->hide();
        } else {
            PanelMsg->show();
            ++attractCount_;
        }
    } else if (!ImageHint->isHidden()) {
        // The information icon and the pointer to the rules take turns.
        ImageHint->hide();
        PanelRules->show();
    } else {
        ImageHint->show();
        PanelRules->hide();
        ++attractCount_;
    }
    if (attractCount_ >= 10) {
        attractTimer->SetInterval(2500);
        attractCount_ = 0;
        PanelRules->show();
    }
}
