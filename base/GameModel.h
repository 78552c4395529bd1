// SPDX-License-Identifier: MIT
#pragma once
// One game, without a window: the questions, the scoring of each answer by its speed, the
// clock's ticks and the phase. The main window shows it and turns keys and timer ticks into
// calls; every rule of play is here. What changes on screen is also sent as signals, which the
// window connects to its labels.

#include "base/AnswerRecord.h"

#include <QObject>
#include <cstdint>

enum class GamePhase { Idle, Playing, Finished };

// The question on screen: a word drawn in a colour, both indexes 0 .. gameKind - 1.
struct Question {
    int word = 0;
    int colour = 0;
    bool congruent() const { return word == colour; }
};

// What one answer did: its record, and its speed in answers a second (what it was worth, or
// exactly 1 when it came within one step of the clock).
struct AnswerOutcome {
    AnswerRecord record;
    double speed = 1.0;
};

class GameModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 250;
    static constexpr int kTicksPerSecond = 4;
    // Two answers closer together than this count as one step of the clock apart: the second
    // is worth exactly 1. Without it, keys pressed together would be worth thousands.
    static constexpr std::int64_t kClockStepNs = 16'000'000;
    // The speed of the last answer stays on screen for three seconds of play at most: it goes
    // back to zero on every twelfth tick.
    static constexpr int kAnswerSpeedTicks = 12;
    // The game lengths the player picks from, by their entry in the list: half a minute, then
    // one to five minutes.
    static constexpr int kLengthEntries = 6;
    static constexpr int limitTicksOfLength(int entry) { return entry == 0 ? 120 : entry * 240; }

    explicit GameModel(QObject* parent = nullptr);

    // What the answer `key` to `question`, given `elapsedNs` after the previous answer (or the
    // start), is worth: the one rule of scoring, which the ranking site replays too. Fills
    // everything of the record but its place in the game (question number and tick).
    static AnswerOutcome judge(const Question& question, AnswerKey key, std::int64_t elapsedNs);

    // --- Settings, changed between games ---
    // The game's length in ticks; 240 (one minute) is the one that counts for high scores.
    void setLimitTicks(int ticks) { limitTicks_ = ticks; }
    // Takes the length of the entry (0 .. kLengthEntries - 1) in the list of game lengths.
    void chooseLength(int entry) { limitTicks_ = limitTicksOfLength(entry); }
    int limitTicks() const { return limitTicks_; }
    bool isOneMinute() const { return limitTicks_ == 240; }

    // --- The game ---
    // Reseeds the questions from the calendar time and clears score, counts and clock.
    void reset();
    // Begins a game of `gameKind` words and colours (4 or 3; any other keeps the previous
    // kind): draws the first question and starts timing answers from now.
    void start(int gameKind);
    // The same, with the questions drawn from `seed` (one the ranking site dealt) instead of
    // the calendar time of the reset.
    void start(int gameKind, std::uint32_t seed);
    // Judges the answer given with `key` against the question on screen, scores it by the time
    // since the previous answer (or the start) and draws the next question.
    AnswerOutcome answer(AnswerKey key);
    // Advances the clock by one tick, never beyond the game's length; true when this tick
    // reached the end.
    bool tick();
    // Whether the speed of the last answer has had its time on screen: true on the ticks where
    // it goes back to zero.
    bool answerSpeedLapsed() const { return ticks_ % kAnswerSpeedTicks == 0; }
    // The answers a second over the whole seconds played so far; false while under a second.
    bool takeAverageSpeed();
    // Moves the clock on to 95 % of the game's length unless it is already there.
    void skipNearEnd();
    // The clock reached the end: the game is over and `finished` is sent.
    void finish();
    // The player broke the game off; its figures stay until the next reset.
    void abort();

    // --- What the window shows ---
    GamePhase phase() const { return phase_; }
    int gameKind() const { return gameKind_; }
    const Question& question() const { return question_; }
    int ticks() const { return ticks_; }
    std::int32_t successCount() const { return success_; }
    std::int32_t failerCount() const { return failer_; }
    double score() const { return score_; }
    double averageSpeed() const { return averageSpeed_; }
    // The monotonic clock's reading at the previous answer or the start, in nanoseconds.
    std::int64_t lastAnswerNs() const { return lastAnswerNs_; }
    // The game so far, or the last one, with a record of every answer.
    const GameResult& result() const { return result_; }

signals:
    // The score changed: an answer, a start or a reset.
    void scoreChanged(double score);
    // The right and wrong answers changed: an answer or a reset.
    void countsChanged(std::int32_t success, std::int32_t failer);
    // The clock moved: a tick, a skip towards the end or a reset.
    void ticksChanged(int ticks);
    // A game ran to its end. Sent before the results are shown.
    void finished(const GameResult& result);

private:
    void nextQuestion();

    GamePhase phase_ = GamePhase::Idle;
    int gameKind_ = 4;
    int limitTicks_ = 240;
    int ticks_ = 0;
    std::int32_t success_ = 0;
    std::int32_t failer_ = 0;
    double score_ = 0;
    double averageSpeed_ = 0;
    std::int64_t lastAnswerNs_ = 0;
    Question question_;
    GameResult result_;
};
