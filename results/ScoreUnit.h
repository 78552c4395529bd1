// SPDX-License-Identifier: MIT
#pragma once
// The results dialog, shown at the end of every game: the game's figures as the main window
// displays them, the score at full precision, the mode's high score from before the game with
// the banner of a new one, and the way to the online ranking. It is given values: the figures,
// what the game did to the high score (base/HighScore.h, which its owner applies), the name and
// URL for the registration dialog, the site's addresses, and the game's answers that the
// registration dialog sends the site before the browser (none by default). The name and URL
// that the registration dialog leaves, it tells its owner through fieldsKept.

#include "base/GameFigures.h"
#include "base/HighScore.h"
#include "base/RankingRecord.h"
#include "forms/Actions.h"
#include "forms/Controls.h"
#include "forms/Form.h"
#include "online/AnswersUpload.h"
#include "register/RegistrationFields.h"

#include <optional>

class TScoreForm : public TForm {
    Q_OBJECT
public:
    TScoreForm(QWidget* owner, const GameSummary& figures,
               const std::optional<HighScoreChange>& highScore, RegistrationFields registration,
               const SiteAddresses& site, PendingUpload upload = {});

    // What the record button does: opens the registration dialog, whose exceptions reach the
    // caller (from the button, the application object shows them).
    void openRegistration();
    // After a registration has been sent: the same score cannot be sent again.
    void lockAfterSending();

signals:
    // The registration dialog has closed: the name and URL to remember from now on.
    void fieldsKept(const RegistrationFields& fields);

private:
    // --- Controls, in stacking order within each parent (a later one lies above) ---
    TPanel* panelMain_;
    TImage* recordFace_;
    TImage* showRankingFace_;
    TLabel* labelMsg1_;
    TLabel* labelMsg2_;
    TLabel* labelMsg3_;
    TSpeedButton* btnShowRanking_;
    TSpeedButton* btnRecordToRanking_;
    TSpeedButton* closeButton_;
    TPanel* panelScore_;
    TImage* imageScore_;
    TLabel* labelScore_;
    TLabel* labelScoreDetail_;
    TLabel* labelSuccessCaption_;
    TLabel* labelSuccess_;
    TLabel* labelFailerCaption_;
    TLabel* labelFailer_;
    TLabel* labelPercentCaption_;
    TLabel* labelPercent_;
    TLabel* labelSpeedCaption_;
    TLabel* labelSpeed_;
    TLabel* labelHs_;
    TLabel* labelHiScore_;
    TPanel* panelTitle_;
    TImage* highScoreBanner_;
    TImage* thanksBanner_;

    // --- Components ---
    TActionList* actionList_;
    TAction* actionExit_;
    TAction* actionScore_;
    TAction* actionRecord_;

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
    std::optional<HighScoreChange> highScore_;
    RegistrationFields registration_;
    SiteAddresses site_;
    PendingUpload upload_;
};

// A number in the general floating-point form of the results dialog: 15 significant digits,
// no trailing zeros, fixed-point for zero and magnitudes from 0.0001 to below 1e15, otherwise
// "d.dddE[-]x"; decimalPoint separates the fraction.
QString floatToText(double value, const QString& decimalPoint);
