// SPDX-License-Identifier: MIT
#pragma once
// The results dialog, shown at the end of every game: the game's figures as the main window
// displays them, the score at full precision, the previous high score of the mode, and the way
// to the online ranking. It raises the one-minute high score of the mode in the scores it is
// given, which the main window keeps.

#include "base/GameFigures.h"
#include "base/RankingRecord.h"
#include "base/ScoreFormat.h"
#include "forms/Actions.h"
#include "forms/Controls.h"
#include "forms/Form.h"

class TScoreForm : public TForm {
    Q_OBJECT
public:
    TScoreForm(QWidget* owner, const GameSummary& figures, ScoreData& scores,
               const SiteAddresses& site);

    // What the record button does: opens the registration dialog, whose exceptions reach the
    // caller (from the button, the application object shows them).
    void openRegistration(); // ScoreRecord.cpp
    // After a registration has been sent: the same score cannot be sent again.
    void lockAfterSending();

private:
    // --- Controls, in stacking order within each parent (a later one lies above) ---
    TPanel* PanelMain;
    TImage* recordFace;
    TImage* showRankingFace;
    TLabel* LabelMsg1;
    TLabel* LabelMsg2;
    TLabel* LabelMsg3;
    TSpeedButton* BtnShowRanking;
    TSpeedButton* BtnRecordToRanking;
    TSpeedButton* closeButton;
    TPanel* PanelScore;
    TImage* ImageScore;
    TLabel* LabelScore;
    TLabel* LabelScoreDetail;
    TLabel* labelSuccessCaption;
    TLabel* LabelSuccess;
    TLabel* labelFailerCaption;
    TLabel* LabelFailer;
    TLabel* labelPercentCaption;
    TLabel* LabelPercent;
    TLabel* labelSpeedCaption;
    TLabel* LabelSpeed;
    TLabel* LabelHS;
    TLabel* LabelHiScore;
    TPanel* PanelTitle;
    TImage* highScoreBanner;
    TImage* thanksBanner;

    // --- Components ---
    TActionList* actionList;
    TAction* ActionExit;
    TAction* ActionScore;
    TAction* ActionRecord;

    // --- Events and operations ---
    void onShown();
    void disableRecording();
    void openRanking();
    void closeDialog();
    // Ctrl+R: the record button's command, while the button is enabled.
    void recordIfAllowed();
    // Disables the record button for the rest of the dialog's life; its hint gives the reason.
    void lockRecording(const QString& reason);

    void createControls();
    void createCommands();

    GameSummary figures_;
    ScoreData& scores_;
    SiteAddresses site_;
};

// A number in the general floating-point form of the results dialog: 15 significant digits,
// no trailing zeros, fixed-point for zero and magnitudes from 0.0001 to below 1e15, otherwise
// "d.dddE[-]x"; decimalPoint separates the fraction.
QString FloatToText(double value, const QString& decimalPoint);
