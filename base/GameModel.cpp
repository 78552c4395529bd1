// SPDX-License-Identifier: MIT
#include "base/GameModel.h"

#include "base/Seams.h"

#include <algorithm>

GameModel::GameModel(QObject* parent) : QObject(parent) {}

void GameModel::reset() {
    randomize(static_cast<std::uint32_t>(calendarSeconds()));
    phase_ = GamePhase::Idle;
    score_ = 0;
    success_ = 0;
    failer_ = 0;
    ticks_ = 0;
    averageSpeed_ = 0;
    emit scoreChanged(score_);
    emit countsChanged(success_, failer_);
    emit ticksChanged(ticks_);
}

void GameModel::start(int gameKind) {
    if (gameKind == 4 || gameKind == 3)
        gameKind_ = gameKind;
    score_ = 0;
    result_ = GameResult{};
    result_.gameKind = gameKind_;
    result_.limitTicks = limitTicks_;
    nextQuestion();
    phase_ = GamePhase::Playing;
    lastAnswerNs_ = monotonicNs();
    emit scoreChanged(score_);
}

void GameModel::start(int gameKind, std::uint32_t seed) {
    randomize(seed);
    start(gameKind);
}

void GameModel::nextQuestion() {
    // The word is drawn first, then the colour, each over the mode's words.
    question_.word = random(gameKind_);
    question_.colour = random(gameKind_);
}

AnswerOutcome GameModel::judge(const Question& question, AnswerKey key, std::int64_t elapsedNs) {
    AnswerOutcome outcome;
    AnswerRecord& r = outcome.record;
    r.word = question.word;
    r.colour = question.colour;
    r.congruent = question.congruent();
    r.key = key;
    r.correct = (key == AnswerKey::Enter) == r.congruent;
    r.intervalNs = elapsedNs;
    r.intervalMs = double(elapsedNs) / 1e6;
    r.withinStep = elapsedNs < kClockStepNs;
    outcome.speed = r.withinStep ? 1.0 : 1e9 / double(elapsedNs);
    r.points = r.correct ? outcome.speed : -5.0 * outcome.speed;
    return outcome;
}

AnswerOutcome GameModel::answer(AnswerKey key) {
    const std::int64_t now = monotonicNs();
    const std::int64_t elapsedNs = now - lastAnswerNs_;
    lastAnswerNs_ = now;

    AnswerOutcome outcome = judge(question_, key, elapsedNs);
    AnswerRecord& r = outcome.record;
    r.question = static_cast<int>(result_.answers.size()) + 1;
    r.tick = ticks_;

    if (r.correct)
        ++success_;
    else
        ++failer_;
    score_ += r.points;
    result_.answers.push_back(r);
    result_.success = success_;
    result_.failer = failer_;
    result_.score = score_;
    nextQuestion();
    emit scoreChanged(score_);
    emit countsChanged(success_, failer_);
    return outcome;
}

bool GameModel::tick() {
    ticks_ = std::min(ticks_ + 1, limitTicks_);
    emit ticksChanged(ticks_);
    return ticks_ == limitTicks_;
}

bool GameModel::takeAverageSpeed() {
    const int seconds = ticks_ / kTicksPerSecond;
    if (seconds <= 0)
        return false;
    averageSpeed_ = double(success_ + failer_) / seconds;
    return true;
}

void GameModel::skipNearEnd() {
    const int target = limitTicks_ * 95 / 100;
    ticks_ = std::max(ticks_, target);
    emit ticksChanged(ticks_);
}

void GameModel::finish() {
    phase_ = GamePhase::Finished;
    result_.end = GameEnd::Completed;
    result_.finishedAt = QDateTime::currentDateTime();
    emit finished(result_);
}

void GameModel::abort() {
    phase_ = GamePhase::Idle;
    result_.end = GameEnd::Aborted;
    result_.finishedAt = QDateTime::currentDateTime();
}
