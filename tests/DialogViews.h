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
inline RegistrationFields FieldsOf(const ScoreData& scores) {
    return {scores.UserName, scores.UserUrl};
}

// A results dialog with the values the main window gives it for a game of these figures.
inline std::unique_ptr<TScoreForm> MakeResults(QWidget* owner, const GameSummary& figures,
                                               const ScoreData& scores, const SiteAddresses& site) {
    return std::make_unique<TScoreForm>(owner, figures, HighScoreAfterGame(figures, scores),
                                        FieldsOf(scores), site);
}

struct ScoreFormView {
    explicit ScoreFormView(TScoreForm* dialog) : form(dialog) {}

    TScoreForm* form;
    TPanel* PanelMain = Named<TPanel>(form, "PanelMain");
    TImage* recordFace = Named<TImage>(form, "Image2");
    TImage* showRankingFace = Named<TImage>(form, "Image1");
    TLabel* LabelMsg1 = Named<TLabel>(form, "LabelMsg1");
    TLabel* LabelMsg2 = Named<TLabel>(form, "LabelMsg2");
    TLabel* LabelMsg3 = Named<TLabel>(form, "LabelMsg3");
    TSpeedButton* BtnShowRanking = Named<TSpeedButton>(form, "BtnShowRanking");
    TSpeedButton* BtnRecordToRanking = Named<TSpeedButton>(form, "BtnRecordToRanking");
    TSpeedButton* closeButton = Named<TSpeedButton>(form, "SpeedButton3");
    TPanel* PanelScore = Named<TPanel>(form, "PanelScore");
    TImage* ImageScore = Named<TImage>(form, "ImageScore");
    TLabel* LabelScore = Named<TLabel>(form, "LabelScore");
    TLabel* LabelScoreDetail = Named<TLabel>(form, "LabelScoreDetail");
    TLabel* LabelSuccess = Named<TLabel>(form, "LabelSuccess");
    TLabel* LabelFailer = Named<TLabel>(form, "LabelFailer");
    TLabel* LabelPercent = Named<TLabel>(form, "LabelPercent");
    TLabel* LabelSpeed = Named<TLabel>(form, "LabelSpeed");
    TLabel* LabelHS = Named<TLabel>(form, "LabelHS");
    TLabel* LabelHiScore = Named<TLabel>(form, "LabelHiScore");
    TPanel* PanelTitle = Named<TPanel>(form, "PanelTitle");
    TImage* highScoreBanner = Named<TImage>(form, "ImageSysMsg1");
    TImage* thanksBanner = Named<TImage>(form, "ImageSysMsg2");
    TActionList* actionList = Named<TActionList>(form, "ActionList1");
    TAction* ActionExit = Named<TAction>(form, "ActionExit");
    TAction* ActionScore = Named<TAction>(form, "ActionScore");
    TAction* ActionRecord = Named<TAction>(form, "ActionRecord");
};

struct RecordFormView {
    explicit RecordFormView(TRecordForm* dialog) : form(dialog) {}

    TRecordForm* form;
    TLabel* introLine1 = Named<TLabel>(form, "Label1");
    TLabel* introLine2 = Named<TLabel>(form, "Label2");
    TLabel* labelName = Named<TLabel>(form, "Label3");
    QLineEdit* EditName = Named<QLineEdit>(form, "EditName");
    TLabel* nameRuleNote = Named<TLabel>(form, "Label5");
    TLabel* nameStatus = Named<TLabel>(form, "Label6");
    TLabel* labelUrl = Named<TLabel>(form, "Label4");
    QLineEdit* EditUrl = Named<QLineEdit>(form, "EditUrl");
    TBitBtn* sendButton = Named<TBitBtn>(form, "BitBtn1");
    TLabel* sendNoteLine1 = Named<TLabel>(form, "Label7");
    TLabel* sendNoteLine2 = Named<TLabel>(form, "Label8");
    TBitBtn* cancelButton = Named<TBitBtn>(form, "BitBtn2");
    QPushButton* policyButton = Named<QPushButton>(form, "Button1");
};
