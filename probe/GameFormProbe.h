// SPDX-License-Identifier: MIT
#pragma once
// What tests, tools and benchmarks may see and do of the main window beyond its controls (which
// they find by their objectNames): the model it shows, the scores and addresses it holds, and
// its commands and clock ticks as calls, so that a game can be driven without real time passing.
// It is built only into them (the library zanmira_game_probe); the game itself has none of it.

#include "base/AnswerRecord.h"
#include "base/GameFigures.h"

#include <optional>

class GameModel;
class TGameForm;
class TicketKeeper;
class TTimer;
struct ScoreData;
struct SiteAddresses;
struct SiteRequests;

class GameFormProbe {
public:
    explicit GameFormProbe(TGameForm& form) : form_(form) {}

    const GameModel& model() const;
    // The high scores, name and URL as the window holds them.
    const ScoreData& scores() const;
    // Puts scores in the window's place, as if it had read them; showHiScores() shows them.
    void setScores(const ScoreData& scores) const;
    void showHiScores() const;
    const SiteAddresses& site() const;
    void setSite(const SiteAddresses& site) const;
    // Where the window asks for tickets and sends a game's answers, and how long it waits; a
    // new setting forgets the ticket held.
    const SiteRequests& siteRequests() const;
    void setSiteRequests(const SiteRequests& requests) const;
    // The ticket kept for the next one-minute game.
    TicketKeeper& tickets() const;
    // The number of games in the window's history, or nothing when it cannot be read.
    std::optional<qint64> historyGameCount() const;
    // The figures of the game on screen, as the results dialog is given them.
    GameSummary figures() const;
    // Shows the results dialog for the figures, as at the end of a game.
    void showResults(const GameSummary& shown) const;

    // The game clock and the attract cycle's timer, with the cycle's count in its pass.
    TTimer& gameClock() const;
    TTimer& attractTimer() const;
    int attractCount() const;

    // The commands, run whatever their state in the menus.
    // Picks the game length by its entry in the list ("0.5", "1", ... "5"), as the player does.
    void chooseGameTime(int entry) const;
    void startGame() const;
    void answer(AnswerKey key) const;
    void abortGame() const;
    // One tick of each timer, now, whenever it is due.
    void tickGameClock() const;
    void tickAttract() const;
    // Opens the version dialog, as its menu item does; what it throws reaches the caller.
    void showVersion() const;

private:
    TGameForm& form_;
};
