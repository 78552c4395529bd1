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
    TImage* imageScore;
    TLabel* charLabel;
    TLabel* labelScore;
    TImage* imageSuccess;
    TImage* imageFailer;
    TImage* imagePercent;
    TImage* imageSpeed;
    TLabel* labelSuccess;
    TLabel* labelFailer;
    TLabel* labelPercent;
    TLabel* labelSpeed;
    TLabel* labelNowSpeed;
    TLabel* labelLimitTime;
    TLabel* labelRecordGuide;
    TPanel* panelProgress;
    TLabel* labelStart;
    TLabel* labelEnd;
    TBevel* progressTopLine;
    TProgressBar* progressBar;
    TPanel* rulesPanel;
    TImage* imageHint;
    TLabel* labelRules;
    TSpeedButton* btnCopyright;
    TPanel* panelGuide;
    TLabel* guideLine1;
    TLabel* guideLine2;
    TLabel* guideLine3;
    TLabel* guideLine4;
    TLabel* labelDetail;
    QGroupBox* selectModeBox;
    TLabel* labelHiScore4Caption;
    TLabel* labelHiScore3Caption;
    TLabel* labelHiScore4;
    TLabel* labelHiScore3;
    QRadioButton* rbMode4;
    QRadioButton* rbMode3;
    TPanel* panelHideScore;
    TLabel* hideScoreLine1;
    TLabel* hideScoreLine2;
    TLabel* hideScoreLine3;
    TPanel* panelMsg;
    TImage* imageMsg;
    TPanel* panelRules;
    TImage* imageRulesGuide;
    TPanel* panelGameTime;
    TLabel* labelMinutes;
    TLabel* labelGameTime;
    QComboBox* cbGameTime;

    // The components: the menu, the commands with their keys, the game clock and the attract
    // cycle's timer.
    TMainMenu* mainMenu;
    TMenuItem* menuGame;
    TMenuItem* gameStart;
    TMenuItem* gameStop;
    TMenuItem* gameReset;
    TMenuItem* separatorBeforeExit;
    TMenuItem* gameExit;
    TMenuItem* menuScore;
    TMenuItem* scoreNet;
    TMenuItem* separatorBeforeClear;
    TMenuItem* scoreClear;
    TMenuItem* separatorBeforeAnalysis;
    TMenuItem* scoreAnalysis;
    TMenuItem* menuHelp;
    TMenuItem* helpVersion;
    TMenuItem* helpHelp;
    TMenuItem* separatorBeforeSite;
    TMenuItem* helpSite;
    TActionList* actionList;
    TAction* actionStart;
    TAction* actionEnter;
    TAction* actionSpace;
    TAction* actionEnd;
    TAction* actionAbort;
    TAction* actionReset;
    TAction* actionForDebug;
    TAction* actionHelp;
    TTimer* gameClock;
    TTimer* attractTimer;

    // Creates the controls in the form's client area, in the form's font and colour.
    void createControls(TForm& form);
    // Creates the components, in their first states, and gives the form its menu and commands.
    void createCommands(TForm& form);
};
