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

    TImage* imageScore = named<TImage>(form, "ImageScore");
    TLabel* charLabel = named<TLabel>(form, "CharLabel");
    TLabel* labelScore = named<TLabel>(form, "LabelScore");
    TLabel* labelSuccess = named<TLabel>(form, "LabelSuccess");
    TLabel* labelFailer = named<TLabel>(form, "LabelFailer");
    TLabel* labelPercent = named<TLabel>(form, "LabelPercent");
    TLabel* labelSpeed = named<TLabel>(form, "LabelSpeed");
    TLabel* labelNowSpeed = named<TLabel>(form, "LabelNowSpeed");
    TLabel* labelLimitTime = named<TLabel>(form, "LabelLimitTime");
    TLabel* labelRecordGuide = named<TLabel>(form, "LabelRecordGuide");
    TLabel* labelHiScore4 = named<TLabel>(form, "LabelHiScore4");
    TLabel* labelHiScore3 = named<TLabel>(form, "LabelHiScore3");
    TProgressBar* progressBar = named<TProgressBar>(form, "ProgressBar");
    TImage* imageHint = named<TImage>(form, "ImageHint");
    TPanel* panelMsg = named<TPanel>(form, "PanelMsg");
    TPanel* panelRules = named<TPanel>(form, "PanelRules");
    TPanel* panelHideScore = named<TPanel>(form, "PanelHideScore");
    TPanel* panelGameTime = named<TPanel>(form, "PanelGameTime");
    QGroupBox* selectModeBox = named<QGroupBox>(form, "SelectModeBox");
    QRadioButton* rbMode4 = named<QRadioButton>(form, "rbMode4");
    QRadioButton* rbMode3 = named<QRadioButton>(form, "rbMode3");
    QComboBox* cbGameTime = named<QComboBox>(form, "cbGameTime");

    TAction* actionStart = named<TAction>(form, "ActionStart");
    TAction* actionEnter = named<TAction>(form, "ActionEnter");
    TAction* actionSpace = named<TAction>(form, "ActionSpace");
    TAction* actionAbort = named<TAction>(form, "ActionAbort");
    TAction* actionReset = named<TAction>(form, "ActionReset");
    TAction* actionForDebug = named<TAction>(form, "ActionForDebug");
    TMenuItem* menuGame = named<TMenuItem>(form, "MenuGame");
    TMenuItem* gameStart = named<TMenuItem>(form, "GameStart");
    TMenuItem* scoreAnalysis = named<TMenuItem>(form, "ScoreAnalysis");

    const GameModel& game() const { return probe.model(); }
    TTimer* gameClock() const { return &probe.gameClock(); }
    TTimer* attractTimer() const { return &probe.attractTimer(); }
};
