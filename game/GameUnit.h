#pragma once
// The main window: its controls, fields, command table, the game itself and its status display.

#include "platform/Actions.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Timer.h"
#include "scores/ScoreFormat.h"

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <cstdint>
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
    TLabel* Label1;
    TLabel* Label2;
    TBevel* Bevel1;
    TProgressBar* ProgressBar;
    TPanel* PanelRoule;
    TImage* ImageHint;
    TLabel* Label7;
    TSpeedButton* BtnCopyright;
    TPanel* PanelGuide;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TLabel* Label6;
    TLabel* LabelDetail;
    QGroupBox* SelectModeBox;
    TLabel* Label8;
    TLabel* Label9;
    TLabel* LabelHiScore4;
    TLabel* LabelHiScore3;
    QRadioButton* rbMode4;
    QRadioButton* rbMode3;
    TPanel* PanelHideScore;
    TLabel* Label12;
    TLabel* Label13;
    TLabel* Label14;
    TPanel* PanelMsg;
    TImage* ImageMsg;
    TPanel* PanelRules;
    TImage* ImageRulesGuide;
    TPanel* PanelGameTime;
    TLabel* Label10;
    TLabel* Label11;
    QComboBox* cbGameTime;

    // --- Components ---
    TMainMenu* MainMenu1;
    TMenuItem* MenuGame;
    TMenuItem* GameStart;
    TMenuItem* GameStop;
    TMenuItem* GameReset;
    TMenuItem* N1;
    TMenuItem* GameExit;
    TMenuItem* MenuScore;
    TMenuItem* ScoreNet;
    TMenuItem* N2;
    TMenuItem* ScoreClear;
    TMenuItem* MenuHelp;
    TMenuItem* HelpVersion;
    TMenuItem* HelpHelp;
    TMenuItem* N3;
    TMenuItem* HelpSite;
    TActionList* ActionList1;
    TAction* ActionStart;
    TAction* ActionEnter;
    TAction* ActionSpace;
    TAction* ActionEnd;
    TAction* ActionAbort;
    TAction* ActionReset;
    TAction* ActionForDebug;
    TAction* ActionHelp;
    TTimer* Timer1;
    TTimer* Timer2;

    // --- Fields ---
    std::int32_t CharIndex = 0;
    std::int32_t ColorIndex = 0;
    std::int32_t GameKind = 4;
    std::int32_t SuccessCount = 0;
    std::int32_t FailerCount = 0;
    double AverageSpeed = 0.0;
    // The monotonic clock's reading, in nanoseconds, of the previous answer or of the start of
    // the game; answers are timed against it, so midnight or a change of the system clock
    // cannot bend an interval. An interval shorter than one step of the answer clock (16 ms)
    // is worth exactly 1.
    double LastAnswerTime = 0.0;
    std::int32_t LimitTicks = 240;
    double Score = 0.0;
    std::int32_t HiScore4 = 0;
    std::int32_t HiScore3 = 0;
    // Texts hold Shift_JIS bytes.
    std::string RankingUrl;
    std::string RecordUrl;
    std::string SiteUrl;
    std::string UserName;
    std::string UserUrl;

    // --- The game ---
    void NextQuestion();
    void Answer(bool correct);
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
    void ScoreFile(char selector);
    void ScoreClearClick(QObject* sender);
    void ScoreNetClick(QObject* sender);
    void ActionHelpExecute(QObject* sender);
    void LabelDetailClick(QObject* sender);
    void HelpSiteClick(QObject* sender);
    void HelpVersionClick(QObject* sender);
    void BtnCopyrightClick(QObject* sender);

private:
    void createControls();
    void createCommands();

    // What ScoreFile('L') left in the four fields: the save keeps what another copy of the game
    // wrote to the fields that this run did not change.
    TScoreData scoresLoaded_;
};

extern TGameForm* GameForm;

// The attract cycle's counter: one per program, changed only by the attract cycle's tick.
extern std::int32_t BlinkCount;
