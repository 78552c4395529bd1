// SPDX-License-Identifier: MIT
#pragma once
// Games made for tests and benchmarks by playing them through GameModel: the questions and the
// times between the answers come from a script, on a clock that the script moves. What each
// answer is worth, the score and the counts are the model's own, so a change of the rules
// shows in every figure computed from such games.

#include "base/GameModel.h"
#include "base/RankingRecord.h"
#include "base/Seams.h"
#include "base/StatusText.h"

#include <QObject>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

// One answer of a script: the question it answers, whether it is right, and when it comes.
struct ScriptedAnswer {
    double ms = 500;     // after the previous answer (or the start)
    bool correct = true; // the right key for the question, or the other one
    int word = 0;        // the question: its word and colour, 0 .. gameKind - 1
    int colour = 0;
};

struct GameScript {
    int gameKind = 4;
    int limitTicks = 240;
    std::vector<ScriptedAnswer> answers;
    GameEnd end = GameEnd::Completed; // run to its end, or broken off after the last answer
    QDateTime finishedAt;             // stamped on the result (the model takes the wall clock)
};

// Plays the script through a GameModel with scripted draws and a scripted clock (the real
// services are back afterwards) and returns the game as the model recorded it. A completed game
// runs its clock to the end and is taken from the model's `finished`.
inline GameResult playScriptedGame(const GameScript& script) {
    const ScopedServices restore;
    std::deque<std::uint32_t> draws;
    for (const ScriptedAnswer& a : script.answers) {
        draws.push_back(std::uint32_t(a.word));
        draws.push_back(std::uint32_t(a.colour));
    }
    std::int64_t nowNs = 1'000'000'000;
    services().nextRandom = [&draws] {
        if (draws.empty())
            return std::uint32_t(0);
        const std::uint32_t d = draws.front();
        draws.pop_front();
        return d;
    };
    services().monotonicNs = [&nowNs] { return nowNs; };
    services().calendarSeconds = [] { return std::int64_t(1'700'000'000); };

    GameModel model;
    GameResult result;
    bool finished = false;
    QObject::connect(&model, &GameModel::finished, [&](const GameResult& r) {
        result = r;
        finished = true;
    });
    model.setLimitTicks(script.limitTicks);
    model.reset();
    model.start(script.gameKind);
    // The clock ticks as the script's time goes by, up to the tick before the end: the answers
    // carry the ticks gone by, as in a game played in real time.
    const std::int64_t startNs = nowNs;
    const std::int64_t tickNs = std::int64_t(GameModel::kTickMs) * 1'000'000;
    for (const ScriptedAnswer& a : script.answers) {
        nowNs += std::llround(a.ms * 1e6);
        while (model.ticks() < script.limitTicks - 1 &&
               nowNs - startNs >= (model.ticks() + 1) * tickNs)
            model.tick();
        const bool agree = a.word == a.colour;
        model.answer(a.correct == agree ? AnswerKey::Enter : AnswerKey::Space);
    }
    if (script.end == GameEnd::Aborted) {
        model.abort();
        result = model.result();
    } else {
        while (!finished && !model.tick()) {
        }
        if (!finished)
            model.finish();
    }
    result.finishedAt = script.finishedAt;
    return result;
}

// The scrambled record that the game registers for a finished one-minute game: its score as
// shown, and the average speed as the label shows it when the dialog opens (the answers given
// before the tick before the end, over 59 seconds).
inline std::string scriptedRecord(const GameResult& game, const QTime& playedAt = QTime(12, 0, 0),
                                  const RecordKey& key = RecordKey::build()) {
    const int labelTick = game.limitTicks - 1;
    int counted = 0;
    for (const AnswerRecord& a : game.answers)
        counted += a.tick < labelTick ? 1 : 0;
    return buildRecordText(scoreText(game.score),
                           speedText(double(counted) / (labelTick / GameModel::kTicksPerSecond)),
                           QString::number(game.success), QString::number(game.failer), playedAt,
                           key);
}
