// SPDX-License-Identifier: MIT
#include "probe/GameFormProbe.h"

#include "game/GameUnit.h"

const GameModel& GameFormProbe::model() const {
    return form_.game_;
}

const ScoreData& GameFormProbe::scores() const {
    return form_.scores_;
}

void GameFormProbe::setScores(const ScoreData& scores) const {
    form_.scores_ = scores;
}

void GameFormProbe::showHiScores() const {
    form_.showHiScores();
}

const SiteAddresses& GameFormProbe::site() const {
    return form_.site_;
}

void GameFormProbe::setSite(const SiteAddresses& site) const {
    form_.site_ = site;
}

const SiteRequests& GameFormProbe::siteRequests() const {
    return form_.requests_;
}

void GameFormProbe::setSiteRequests(const SiteRequests& requests) const {
    form_.requests_ = requests;
    form_.tickets_.setRequests(requests);
}

TicketKeeper& GameFormProbe::tickets() const {
    return form_.tickets_;
}

std::optional<qint64> GameFormProbe::historyGameCount() const {
    return form_.history_.gameCount();
}

GameSummary GameFormProbe::figures() const {
    return form_.figures();
}

void GameFormProbe::showResults(const GameSummary& shown) const {
    form_.showResults(shown);
}

TTimer& GameFormProbe::gameClock() const {
    return *form_.gameClock;
}

TTimer& GameFormProbe::attractTimer() const {
    return *form_.attractTimer;
}

int GameFormProbe::attractCount() const {
    return form_.attractCycle_->count();
}

void GameFormProbe::chooseGameTime(int entry) const {
    form_.cbGameTime->setCurrentIndex(entry);
    form_.onGameTimeChosen();
}

void GameFormProbe::startGame() const {
    form_.startGame();
}

void GameFormProbe::answer(AnswerKey key) const {
    form_.answer(key);
}

void GameFormProbe::abortGame() const {
    form_.abortGame();
}

void GameFormProbe::tickGameClock() const {
    form_.onGameClockTick();
}

void GameFormProbe::tickAttract() const {
    form_.attractCycle_->tick();
}

void GameFormProbe::showVersion() const {
    form_.showVersion();
}
