// SPDX-License-Identifier: MIT
#pragma once
// The main window: its controls, fields, command table, the game itself and its status display.

#include "analysis/AnalysisHistory.h"
#include "base/GameFigures.h"
#include "base/GameModel.h"
#include "base/RankingRecord.h"
#include "base/ScoreFile.h"
#include "base/ScoreFormat.h"
#include "forms/Actions.h"
#include "forms/Controls.h"
#include "forms/Form.h"
#include "forms/Timer.h"

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <cstdint>
#include <optional>
#include <string>

class TGameForm : public TForm {
    Q_OBJECT
public:
    explicit TGameForm(QWidget* owner);
    ~TGameForm() override;

    // --- Controls, in the order of the window's design ---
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
    TPanel* PanelRoule;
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

    // --- Components ---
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

    // --- State ---
    // The game itself: questions, clock, counts and score.
    GameModel game;
    // The high scores, name and URL of the score file.
    ScoreData scores;
    // Every finished game, answer by answer, for the analysis window.
    AnalysisHistory history;

    // Where the ranking list, the registration script and the game's page are.
    SiteAddresses site = SiteAddressesDefault();

    // The figures of the game on screen, for the results and registration dialogs.
    GameSummary figures() const;
    // The mode that the mode buttons show: 4, 3, or 0 when neither is checked.
    int selectedMode() const;
    // Shows the results dialog for the figures, then the high scores it may have raised.
    void ShowResults(const GameSummary& shown);

    // --- The game ---
    void NextQuestion();
    void Answer(AnswerKey key);
    void StopGame();
    void UpdateRecordGuide();
    void ActionStartExecute(QObject* sender);
    void ActionEnterExecute(QObject* sender);
    void ActionSpaceExecute(QObject* sender);
    void ActionEndExecute(QObject* sender);
    void ActionAbortExecute(QObject* sender);
    void ActionResetExecute(QObject* sender);
    void ActionForDebugExecute(QObject* sender);
    void cbGameTimeChange(QObject* sender);
    void Timer1Timer(QObject* sender);

    // --- The status display and the attract cycle ---
    void ShowScore();
    void ShowCounts();
    void ShowHiScores();
    void Timer2Timer(QObject* sender);

    // --- The window's own events and commands ---
    void FormShow(QObject* sender);
    void FormClose(QObject* sender);
    void GameExitClick(QObject* sender);
    // The score file, read once when the window is shown and written once when it closes.
    void loadScores();
    void saveScores();
    void ScoreClearClick(QObject* sender);
    void ScoreAnalysisClick(QObject* sender);
    void ScoreNetClick(QObject* sender);
    void ActionHelpExecute(QObject* sender);
    void LabelDetailClick(QObject* sender);
    void HelpSiteClick(QObject* sender);
    void HelpVersionClick(QObject* sender);
    void BtnCopyrightClick(QObject* sender);

private:
    void createControls();
    // Marks the game clock's next tick precise when it is the one that ends the game.
    void timeGameEnd();
    void createCommands();

    // The game the analysis window shows: the last finished one, or one broken off with answers.
    std::optional<GameResult> lastGame_;

    // What loadScores() left in the four fields: the save keeps what another copy of the game
    // wrote to the fields that this run did not change.
    ScoreData scoresLoaded_;
    ScoreLocation scoreLocation_; // chosen at start, kept to the end
};

extern TGameForm* GameForm;

// The attract cycle's counter: one per program, changed only by the attract cycle's tick.
extern std::int32_t BlinkCount;
