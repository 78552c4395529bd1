// SPDX-License-Identifier: MIT
#pragma once
// The main window as the window tests see it: its controls, actions and menu items found by
// their objectNames, and its model, scores and clock through GameFormProbe.

#include "TestSupport.h"
#include "forms/Actions.h"
#include "forms/Controls.h"
#include "game/GameUnit.h"
#include "probe/GameFormProbe.h"

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>

struct GameWindowView {
    explicit GameWindowView(TGameForm* window) : form(window) {}

    TGameForm* form;
    GameFormProbe probe{*form};

    TImage* ImageScore = Named<TImage>(form, "ImageScore");
    TLabel* CharLabel = Named<TLabel>(form, "CharLabel");
    TLabel* LabelScore = Named<TLabel>(form, "LabelScore");
    TLabel* LabelSuccess = Named<TLabel>(form, "LabelSuccess");
    TLabel* LabelFailer = Named<TLabel>(form, "LabelFailer");
    TLabel* LabelPercent = Named<TLabel>(form, "LabelPercent");
    TLabel* LabelSpeed = Named<TLabel>(form, "LabelSpeed");
    TLabel* LabelNowSpeed = Named<TLabel>(form, "LabelNowSpeed");
    TLabel* LabelLimitTime = Named<TLabel>(form, "LabelLimitTime");
    TLabel* LabelRecordGuide = Named<TLabel>(form, "LabelRecordGuide");
    TLabel* LabelHiScore4 = Named<TLabel>(form, "LabelHiScore4");
    TLabel* LabelHiScore3 = Named<TLabel>(form, "LabelHiScore3");
    TProgressBar* ProgressBar = Named<TProgressBar>(form, "ProgressBar");
    TImage* ImageHint = Named<TImage>(form, "ImageHint");
    TPanel* PanelMsg = Named<TPanel>(form, "PanelMsg");
    TPanel* PanelRules = Named<TPanel>(form, "PanelRules");
    TPanel* PanelHideScore = Named<TPanel>(form, "PanelHideScore");
    TPanel* PanelGameTime = Named<TPanel>(form, "PanelGameTime");
    QGroupBox* SelectModeBox = Named<QGroupBox>(form, "SelectModeBox");
    QRadioButton* rbMode4 = Named<QRadioButton>(form, "rbMode4");
    QRadioButton* rbMode3 = Named<QRadioButton>(form, "rbMode3");
    QComboBox* cbGameTime = Named<QComboBox>(form, "cbGameTime");

    TAction* ActionStart = Named<TAction>(form, "ActionStart");
    TAction* ActionEnter = Named<TAction>(form, "ActionEnter");
    TAction* ActionSpace = Named<TAction>(form, "ActionSpace");
    TAction* ActionAbort = Named<TAction>(form, "ActionAbort");
    TAction* ActionReset = Named<TAction>(form, "ActionReset");
    TAction* ActionForDebug = Named<TAction>(form, "ActionForDebug");
    TMenuItem* MenuGame = Named<TMenuItem>(form, "MenuGame");
    TMenuItem* GameStart = Named<TMenuItem>(form, "GameStart");
    TMenuItem* ScoreAnalysis = Named<TMenuItem>(form, "ScoreAnalysis");

    const GameModel& game() const { return probe.model(); }
    TTimer* gameClock() const { return &probe.gameClock(); }
    TTimer* attractTimer() const { return &probe.attractTimer(); }
};
