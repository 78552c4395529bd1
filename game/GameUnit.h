// SPDX-License-Identifier: MIT
#pragma once
// The main window: its controls, fields, command table, the game itself and its status display.
// Everything in it is its own: tests, tools and benchmarks reach it through its controls'
// objectNames and through GameFormProbe (game/GameFormProbe.h).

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
#include <optional>
#include <string>

class TGameForm : public TForm {
    Q_OBJECT
public:
    explicit TGameForm(QWidget* owner);
    ~TGameForm() override;

private:
    friend class GameFormProbe;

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

    void createControls();
    void createCommands();

    // --- The game (GameEngine.cpp) ---
    // The figures of the game on screen, for the results and registration dialogs.
    GameSummary figures() const;
    // The mode that the mode buttons show: 4, 3, or 0 when neither is checked.
    int selectedMode() const;
    // Shows the results dialog for the figures, then the high scores it may have raised.
    void showResults(const GameSummary& shown);
    void showQuestion();
    void answer(AnswerKey key);
    void startGame();
    void stopGame();
    void endGame();
    void abortGame();
    void resetGame();
    void skipNearEnd();
    void onGameTimeChosen();
    void onGameClockTick();
    // Marks the game clock's next tick precise when it is the one that ends the game.
    void timeGameEnd();
    void showRecordGuide();

    // --- The status display and the attract cycle (GameStatus.cpp) ---
    void showScore();
    void showCounts();
    void showHiScores();
    void onAttractTick();

    // --- The window's own events and commands (GameUnit.cpp, GameCommands.cpp) ---
    void onShown();
    void onClosing();
    // The score file, read once when the window is shown and written once when it closes.
    void loadScores();
    void saveScores();
    void clearHighScores();
    void openAnalysis();
    void openRanking();
    void openHelp();
    void openAuthorSite();
    void showVersion();

    // --- State ---
    // The game itself: questions, clock, counts and score.
    GameModel game_;
    // The high scores, name and URL of the score file.
    ScoreData scores_;
    // Every finished game, answer by answer, for the analysis window.
    AnalysisHistory history_;
    // Where the ranking list, the registration script and the game's page are.
    SiteAddresses site_ = SiteAddressesDefault();

    // The game the analysis window shows: the last finished one, or one broken off with answers.
    std::optional<GameResult> lastGame_;

    // What loadScores() left in the four fields: the save keeps what another copy of the game
    // wrote to the fields that this run did not change.
    ScoreData scoresLoaded_;
    ScoreLocation scoreLocation_; // chosen at start, kept to the end

    // The attract cycle's count of blinks and swaps in its pass.
    int attractCount_ = 0;
};
