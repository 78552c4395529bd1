// SPDX-License-Identifier: MIT
#pragma once
// What a game leaves behind: one record per answer and the result of the whole game. The game
// model fills them; the results dialog, the analysis window and the local history read them.

#include <QDateTime>
#include <QMetaType>
#include <cstdint>
#include <vector>

// The key that gave an answer: Enter says word and colour agree, Space that they do not.
enum class AnswerKey : std::uint8_t { Enter, Space };

struct AnswerRecord {
    int question = 0;      // 1 for the game's first question
    int word = 0;          // 0 赤, 1 青, 2 黄, 3 緑
    int colour = 0;        // the same indexes for red, blue, yellow and green
    bool congruent = true; // word == colour
    AnswerKey key = AnswerKey::Enter;
    bool correct = false;
    double intervalMs = 0;   // time since the previous answer or the start, as the score used it
    bool withinStep = false; // shorter than one step of the clock: worth exactly 1 ("---")
    double points = 0;       // what the answer added to the score (negative when wrong)
    std::int64_t intervalNs = 0; // the interval on the monotonic clock, exactly as it was read
    int tick = 0;                // the clock's ticks gone by when the answer came
};

enum class GameEnd : std::uint8_t { Completed, Aborted };

struct GameResult {
    int gameKind = 4;     // 4 or 3 words and colours
    int limitTicks = 240; // the game's length in ticks of 250 ms
    GameEnd end = GameEnd::Completed;
    QDateTime finishedAt; // local time
    std::int32_t success = 0;
    std::int32_t failer = 0;
    double score = 0;
    std::vector<AnswerRecord> answers;
};
Q_DECLARE_METATYPE(GameResult)
