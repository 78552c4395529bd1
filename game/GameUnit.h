// SPDX-License-Identifier: MIT
#pragma once
// The main window: its command table, the game itself, its status display and its menu
// commands; its controls are its design (GameLayout.h). Everything in it is its own: tests,
// tools and benchmarks reach it through its controls' objectNames and through GameFormProbe
// (probe/GameFormProbe.h, built only into them), its one friend.

#include "analysis/AnalysisHistory.h"
#include "base/GameFigures.h"
#include "base/GameModel.h"
#include "base/RankingRecord.h"
#include "base/ScoreFile.h"
#include "base/ScoreFormat.h"
#include "forms/Actions.h"
#include "forms/Form.h"
#include "forms/Timer.h"
#include "game/AttractCycle.h"
#include "game/GameLayout.h"
#include "online/SiteRequests.h"
#include "online/TicketKeeper.h"
#include "register/RegistrationFields.h"

#include <memory>
#include <optional>

class TGameForm : public TForm, private GameLayout {
    Q_OBJECT
public:
    explicit TGameForm(QWidget* owner);
    ~TGameForm() override;

private:
    // What tests, tools and benchmarks see of the window and do with it; the program has none.
    friend class GameFormProbe;

    // Connects the commands, the timers and the controls' signals to the handlers.
    void connectCommands();

    // --- The game ---
    // The figures of the game on screen, for the results and registration dialogs.
    GameSummary figures() const;
    // The mode that the mode buttons show: 4, 3, or 0 when neither is checked.
    int selectedMode() const;
    // Begins the game in the chosen mode, with the questions of the ticket held when it is a
    // one-minute game and a ticket is ready.
    void startModel();
    // Raises the high score the figures beat, shows the results dialog for them, then the
    // high scores.
    void showResults(const GameSummary& shown);
    // Keeps the name and URL that the registration dialog left, for the score file.
    void keepRegistrationFields(const RegistrationFields& fields);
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

    // --- The status display ---
    void showScore();
    void showCounts();
    void showHiScores();

    // --- The window's own events and commands ---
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
    SiteAddresses site_ = siteAddressesDefault();
    // Where the game asks for tickets and sends a game's answers, unless the settings say not.
    SiteRequests requests_ = siteRequestsDefault();
    // A ticket kept ready while the game is idle, for the next one-minute game.
    TicketKeeper tickets_;
    // The token of the ticket the game on screen was started with; empty: none.
    std::string gameTicket_;

    // The game the analysis window shows: the last finished one, or one broken off with answers.
    std::optional<GameResult> lastGame_;

    // What loadScores() left in the four fields: the save keeps what another copy of the game
    // wrote to the fields that this run did not change.
    ScoreData scoresLoaded_;
    ScoreLocation scoreLocation_; // chosen at start, kept to the end

    // Between games, on the attract timer.
    std::unique_ptr<AttractCycle> attractCycle_;
};
