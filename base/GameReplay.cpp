// SPDX-License-Identifier: MIT
#include "base/GameReplay.h"

#include "base/GameModel.h"
#include "base/QuestionDraws.h"
#include "base/StatusText.h"

#include <algorithm>

ReplayedGame replayUpload(const GameUpload& upload) {
    ReplayedGame out;
    GameResult& game = out.game;
    game.gameKind = upload.mode;
    game.limitTicks = GameModel::limitTicksOfLength(1);
    game.answers.reserve(upload.answers.size());
    // The average-speed label, as the tick before the last one writes it: the answers given
    // before that tick, over its whole seconds.
    const int labelTick = game.limitTicks - 1;
    std::int32_t counted = 0;
    int tick = 0;
    for (const UploadedAnswer& a : upload.answers) {
        tick += a.ticks;
        AnswerRecord r = GameModel::judge({a.word, a.colour}, a.key, a.intervalNs).record;
        r.question = int(game.answers.size()) + 1;
        r.tick = tick;
        if (r.correct)
            ++game.success;
        else
            ++game.failer;
        game.score += r.points;
        if (tick < labelTick)
            ++counted;
        game.answers.push_back(r);
    }
    out.shownScore = shownScore(game.score);
    out.speedText =
        speedText(double(counted) / (labelTick / GameModel::kTicksPerSecond)).toStdString();
    return out;
}

ReplayProblem compareWithRecord(const GameUpload& upload, const ReplayedGame& replayed,
                                const DecodedRecord& record) {
    std::int64_t totalNs = 0;
    for (const UploadedAnswer& a : upload.answers) {
        if (a.word >= upload.mode || a.colour >= upload.mode)
            return ReplayProblem::Question;
        totalNs += a.intervalNs;
    }
    const std::int64_t lengthNs =
        std::int64_t(replayed.game.limitTicks) * GameModel::kTickMs * 1'000'000;
    if (totalNs > lengthNs + kReplayLatenessNs)
        return ReplayProblem::Length;
    if (replayed.game.success != record.success || replayed.game.failer != record.failer)
        return ReplayProblem::Counts;
    if (replayed.shownScore != record.score)
        return ReplayProblem::Score;
    if (replayed.speedText != record.speed)
        return ReplayProblem::Speed;
    return ReplayProblem::None;
}

bool questionsFollowSeed(const GameUpload& upload, std::uint32_t seed) {
    QuestionDraws draws(seed);
    return std::all_of(upload.answers.begin(), upload.answers.end(), [&](const UploadedAnswer& a) {
        const Question q = draws.next(upload.mode);
        return q.word == a.word && q.colour == a.colour;
    });
}

const char* replayProblemName(ReplayProblem problem) {
    switch (problem) {
    case ReplayProblem::None:
        return "none";
    case ReplayProblem::Question:
        return "question";
    case ReplayProblem::Length:
        return "length";
    case ReplayProblem::Counts:
        return "counts";
    case ReplayProblem::Score:
        return "score";
    case ReplayProblem::Speed:
        return "speed";
    case ReplayProblem::Seed:
        return "seed";
    }
    return "none";
}
