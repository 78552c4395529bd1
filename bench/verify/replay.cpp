// SPDX-License-Identifier: MIT
// What the ranking site spends on believing one game: a one-minute game of 600 answers (the
// most an upload may hold, one every 0.1 s) read from its bytes, replayed through the game's
// scoring and compared with its record, its questions checked against a dealt seed, its
// interference taken, and its bytes compressed for keeping. Each step is timed alone and
// together, in microseconds, over many rounds (the median and the 95th percentile).
//
// bench_replay [--full]   2 000 rounds (--full: 20 000)

#include "common/Stats.h"
#include "tests/ScriptedGame.h"

#include "base/GameReplay.h"
#include "base/GameUpload.h"
#include "base/Interference.h"
#include "base/QuestionDraws.h"

#include <QByteArray>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr std::uint32_t kSeed = 20261218;

// 600 answers a tenth of a second apart, on the questions the seed deals, one in ten wrong.
GameResult longestGame() {
    GameScript script;
    QuestionDraws draws(kSeed);
    for (int i = 0; i < int(kMaxUploadAnswers); ++i) {
        const Question q = draws.next(4);
        script.answers.push_back({100.0 + (i % 7), i % 10 != 3, q.word, q.colour});
    }
    return playScriptedGame(script);
}

void report(const char* what, std::vector<double> micros) {
    const bench::Summary s = bench::summarize(std::move(micros));
    std::printf("%-44s %9.1f %9.1f\n", what, s.median, s.p95);
}

// Times `step` `rounds` times, in microseconds; `sink` keeps the compiler from dropping it.
std::vector<double> timed(int rounds, const std::function<std::size_t()>& step, std::size_t& sink) {
    std::vector<double> micros;
    micros.reserve(std::size_t(rounds));
    for (int i = 0; i < rounds; ++i) {
        const std::int64_t start = bench::nowNs();
        sink += step();
        micros.push_back(double(bench::nowNs() - start) / 1000);
    }
    return micros;
}

} // namespace

int main(int argc, char** argv) {
    const bool full = argc > 1 && std::strcmp(argv[1], "--full") == 0;
    const int rounds = full ? 20000 : 2000;
    const GameResult game = longestGame();
    const std::string record = scriptedRecord(game);
    const DecodedRecord decoded = decodeRecord(record);
    const QByteArray bytes = encodeUpload(uploadOf(game, record, std::string(120, 't')));
    const std::string wire = bytes.toStdString();
    const GameUpload upload = *decodeUpload(wire);
    const ReplayedGame replayed = replayUpload(upload);
    if (compareWithRecord(upload, replayed, decoded) != ReplayProblem::None ||
        !questionsFollowSeed(upload, kSeed)) {
        std::fprintf(stderr, "bench_replay: the game does not give its own record\n");
        return 1;
    }

    std::size_t sink = 0;
    std::printf("== a game of %zu answers, %lld bytes uploaded, %d rounds\n", upload.answers.size(),
                static_cast<long long>(bytes.size()), rounds);
    std::printf("%-44s %9s %9s\n", "step", "p50 us", "p95 us");
    report("read the bytes (decodeUpload)",
           timed(
               rounds, [&] { return decodeUpload(wire)->answers.size(); }, sink));
    report("replay the answers (replayUpload)",
           timed(
               rounds, [&] { return replayUpload(upload).game.answers.size(); }, sink));
    report("compare with the record",
           timed(
               rounds, [&] { return std::size_t(compareWithRecord(upload, replayed, decoded)); },
               sink));
    report("questions against the dealt seed",
           timed(
               rounds, [&] { return std::size_t(questionsFollowSeed(upload, kSeed)); }, sink));
    report("interference",
           timed(
               rounds,
               [&] { return std::size_t(interferenceMs(replayed.game.answers).value_or(0)); },
               sink));
    report("compress for keeping (qCompress)",
           timed(
               rounds, [&] { return std::size_t(qCompress(bytes).size()); }, sink));
    report("compress, fastest level (qCompress 1)",
           timed(
               rounds, [&] { return std::size_t(qCompress(bytes, 1).size()); }, sink));
    report("all of it", timed(
                            rounds,
                            [&] {
                                const auto u = decodeUpload(wire);
                                const ReplayedGame r = replayUpload(*u);
                                std::size_t n = std::size_t(compareWithRecord(*u, r, decoded));
                                n += std::size_t(questionsFollowSeed(*u, kSeed));
                                n += std::size_t(interferenceMs(r.game.answers).value_or(0));
                                return n + std::size_t(qCompress(bytes).size());
                            },
                            sink));
    std::printf("compressed: %lld bytes\n", static_cast<long long>(qCompress(bytes).size()));
    return sink == 42 ? 2 : 0;
}
