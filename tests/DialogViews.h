// SPDX-License-Identifier: MIT
#pragma once
// The results and registration dialogs as the tests see them: their controls and actions found
// by their objectNames.

#include "TestSupport.h"
#include "base/HighScore.h"
#include "forms/Actions.h"
#include "forms/Controls.h"
#include "register/RecordUnit.h"
#include "results/ScoreUnit.h"

#include <QLineEdit>
#include <QPushButton>
#include <memory>

// The name and URL of the scores, as the main window gives them to the dialogs.
inline RegistrationFields fieldsOf(const ScoreData& scores) {
    return {scores.userName, scores.userUrl};
}

// A results dialog with the values the main window gives it for a game of these figures.
inline std::unique_ptr<TScoreForm> makeResults(QWidget* owner, const GameSummary& figures,
                                               const ScoreData& scores, const SiteAddresses& site) {
    return std::make_unique<TScoreForm>(owner, figures, highScoreAfterGame(figures, scores),
                                        fieldsOf(scores), site);
}

struct ScoreFormView {
    explicit ScoreFormView(TScoreForm* dialog) : form(dialog) {}

    TScoreForm* form;
    TPanel* panelMain = named<TPanel>(form, "PanelMain");
    TImage* recordFace = named<TImage>(form, "Image2");
    TImage* showRankingFace = named<TImage>(form, "Image1");
    TLabel* labelMsg1 = named<TLabel>(form, "LabelMsg1");
    TLabel* labelMsg2 = named<TLabel>(form, "LabelMsg2");
    TLabel* labelMsg3 = named<TLabel>(form, "LabelMsg3");
    TSpeedButton* btnShowRanking = named<TSpeedButton>(form, "BtnShowRanking");
    TSpeedButton* btnRecordToRanking = named<TSpeedButton>(form, "BtnRecordToRanking");
    TSpeedButton* closeButton = named<TSpeedButton>(form, "SpeedButton3");
    TPanel* panelScore = named<TPanel>(form, "PanelScore");
    TImage* imageScore = named<TImage>(form, "ImageScore");
    TLabel* labelScore = named<TLabel>(form, "LabelScore");
    TLabel* labelScoreDetail = named<TLabel>(form, "LabelScoreDetail");
    TLabel* labelSuccess = named<TLabel>(form, "LabelSuccess");
    TLabel* labelFailer = named<TLabel>(form, "LabelFailer");
    TLabel* labelPercent = named<TLabel>(form, "LabelPercent");
    TLabel* labelSpeed = named<TLabel>(form, "LabelSpeed");
    TLabel* labelHs = named<TLabel>(form, "LabelHS");
    TLabel* labelHiScore = named<TLabel>(form, "LabelHiScore");
    TPanel* panelTitle = named<TPanel>(form, "PanelTitle");
    TImage* highScoreBanner = named<TImage>(form, "ImageSysMsg1");
    TImage* thanksBanner = named<TImage>(form, "ImageSysMsg2");
    TActionList* actionList = named<TActionList>(form, "ActionList1");
    TAction* actionExit = named<TAction>(form, "ActionExit");
    TAction* actionScore = named<TAction>(form, "ActionScore");
    TAction* actionRecord = named<TAction>(form, "ActionRecord");
};

struct RecordFormView {
    explicit RecordFormView(TRecordForm* dialog) : form(dialog) {}

    TRecordForm* form;
    TLabel* introLine1 = named<TLabel>(form, "Label1");
    TLabel* introLine2 = named<TLabel>(form, "Label2");
    TLabel* labelName = named<TLabel>(form, "Label3");
    QLineEdit* editName = named<QLineEdit>(form, "EditName");
    TLabel* nameRuleNote = named<TLabel>(form, "Label5");
    TLabel* nameStatus = named<TLabel>(form, "Label6");
    TLabel* labelUrl = named<TLabel>(form, "Label4");
    QLineEdit* editUrl = named<QLineEdit>(form, "EditUrl");
    TBitBtn* sendButton = named<TBitBtn>(form, "BitBtn1");
    TLabel* sendNoteLine1 = named<TLabel>(form, "Label7");
    TLabel* sendNoteLine2 = named<TLabel>(form, "Label8");
    TBitBtn* cancelButton = named<TBitBtn>(form, "BitBtn2");
    QPushButton* policyButton = named<QPushButton>(form, "Button1");
};
