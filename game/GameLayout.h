// SPDX-License-Identifier: MIT
#pragma once
// The main window's design: its controls and components with their designer names (as
// objectNames), places, fonts, colours, keys and first states. The window holds it as a private
// base, so that they are its own private members.

#include "forms/Actions.h"
#include "forms/Controls.h"
#include "forms/Form.h"
#include "forms/Timer.h"

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>

struct GameLayout {
    // The controls, in the order of the window's design.
    TImage* ImageScore;
    TLabel* CharLabel;
    TLabel* LabelScore;
    TImage* ImageSuccess;
    TImage* ImageFailer;
    TImage* ImagePercent;
    TImage* ImageSpeed;
    TLabel* LabelSuccess;
    TLabel* LabelFailer;
    TLabel* LabelPercent;
    TLabel* LabelSpeed;
    TLabel* LabelNowSpeed;
    TLabel* LabelLimitTime;
    TLabel* LabelRecordGuide;
    TPanel* PanelProgress;
    TLabel* labelStart;
    TLabel* labelEnd;
    TBevel* progressTopLine;
    TProgressBar* ProgressBar;
    TPanel* rulesPanel;
    TImage* ImageHint;
    TLabel* labelRules;
    TSpeedButton* BtnCopyright;
    TPanel* PanelGuide;
    TLabel* guideLine1;
    TLabel* guideLine2;
    TLabel* guideLine3;
    TLabel* guideLine4;
    TLabel* LabelDetail;
    QGroupBox* SelectModeBox;
    TLabel* labelHiScore4Caption;
    TLabel* labelHiScore3Caption;
    TLabel* LabelHiScore4;
    TLabel* LabelHiScore3;
    QRadioButton* rbMode4;
    QRadioButton* rbMode3;
    TPanel* PanelHideScore;
    TLabel* hideScoreLine1;
    TLabel* hideScoreLine2;
    TLabel* hideScoreLine3;
    TPanel* PanelMsg;
    TImage* ImageMsg;
    TPanel* PanelRules;
    TImage* ImageRulesGuide;
    TPanel* PanelGameTime;
    TLabel* labelMinutes;
    TLabel* labelGameTime;
    QComboBox* cbGameTime;

    // The components: the menu, the commands with their keys, the game clock and the attract
    // cycle's timer.
    TMainMenu* mainMenu;
    TMenuItem* MenuGame;
    TMenuItem* GameStart;
    TMenuItem* GameStop;
    TMenuItem* GameReset;
    TMenuItem* separatorBeforeExit;
    TMenuItem* GameExit;
    TMenuItem* MenuScore;
    TMenuItem* ScoreNet;
    TMenuItem* separatorBeforeClear;
    TMenuItem* ScoreClear;
    TMenuItem* separatorBeforeAnalysis;
    TMenuItem* ScoreAnalysis;
    TMenuItem* MenuHelp;
    TMenuItem* HelpVersion;
    TMenuItem* HelpHelp;
    TMenuItem* separatorBeforeSite;
    TMenuItem* HelpSite;
    TActionList* actionList;
    TAction* ActionStart;
    TAction* ActionEnter;
    TAction* ActionSpace;
    TAction* ActionEnd;
    TAction* ActionAbort;
    TAction* ActionReset;
    TAction* ActionForDebug;
    TAction* ActionHelp;
    TTimer* gameClock;
    TTimer* attractTimer;

    // Creates the controls in the form's client area, in the form's font and colour.
    void createControls(TForm& form);
    // Creates the components, in their first states, and gives the form its menu and commands.
    void createCommands(TForm& form);
};
