// SPDX-License-Identifier: MIT
// The game clock: the real length of games timed by the main window's game clock (Timer1) against
// their nominal length, the lateness of each tick and the drift over the game, with two plain 250
// ms QTimers (the default coarse one and Qt::PreciseTimer) ticking side by side in the same event
// loop as the reference.
//
// bench_gameclock [--full]   one-minute and half-minute games (90 s in all); --full adds a
//                            two-minute and a five-minute game.

#include "common/Game.h"
#include "common/Stats.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::int64_t kIntervalNs = 250'000'000;

struct Series {
    explicit Series(const char* n) : name(n) {}
    const char* name;
    std::int64_t start = 0;
    std::vector<std::int64_t> ticks;
};

struct Figures {
    double lengthS = 0, errorMs = 0, lateMedianMs = 0, lateMaxMs = 0, driftMsPerMin = 0;
};

Figures figuresOf(const Series& s) {
    Figures f;
    if (s.ticks.empty())
        return f;
    std::vector<double> late;
    double sumN = 0, sumL = 0, sumNN = 0, sumNL = 0;
    for (std::size_t i = 0; i < s.ticks.size(); ++i) {
        const double n = double(i + 1);
        const double l = double(s.ticks[i] - s.start - std::int64_t(i + 1) * kIntervalNs) / 1e6;
        late.push_back(l);
        sumN += n;
        sumL += l;
        sumNN += n * n;
        sumNL += n * l;
    }
    const double count = double(late.size());
    const double slopePerTick =
        count > 1 ? (count * sumNL - sumN * sumL) / (count * sumNN - sumN * sumN) : 0.0;
    const bench::Summary sum = bench::summarize(late);
    f.lengthS = double(s.ticks.back() - s.start) / 1e9;
    f.errorMs = late.back();
    f.lateMedianMs = sum.median;
    f.lateMaxMs = sum.max;
    f.driftMsPerMin = slopePerTick * 240;
    return f;
}

struct GameLength {
    int entry; // index of cbGameTime
    int ticks;
    const char* label;
};

} // namespace

int main(int argc, char* argv[]) {
    const bool full = argc > 1 && std::strcmp(argv[1], "--full") == 0;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::choosePlatform();
    TApplication application(argc, argv);
    QTemporaryDir folder;
    TGameForm* window = bench::setUpGame(folder);
    const GameFormProbe probe(*window);
    window->show();

    std::vector<GameLength> lengths = {{1, 240, "1-minute"}, {0, 120, "half-minute"}};
    if (full) {
        lengths.push_back({2, 480, "2-minute"});
        lengths.push_back({5, 1200, "5-minute"});
    }

    std::printf("Game clock (platform %s, load %s)\n", qPrintable(QGuiApplication::platformName()),
                bench::loadAverage().c_str());
    // The benchmark takes the game clock's ticks itself, so that it notes each one's time
    // before the window handles it.
    TTimer* timer1 = &probe.gameClock();
    QObject::disconnect(timer1, &TTimer::ticked, nullptr, nullptr);
    bool allMet = true;
    std::vector<double> gameErrors;

    for (const GameLength& length : lengths) {
        probe.chooseGameTime(length.entry);
        Series game("TTimer (game Timer1)"), precise("QTimer PreciseTimer"),
            coarse("QTimer CoarseTimer");
        QEventLoop loop;
        QTimer preciseTimer, coarseTimer;
        auto finishIfDone = [&] {
            if (!timer1->enabled() && !preciseTimer.isActive() && !coarseTimer.isActive())
                loop.quit();
        };
        const QMetaObject::Connection ticks = QObject::connect(timer1, &TTimer::ticked, [&] {
            game.ticks.push_back(bench::nowNs());
            probe.tickGameClock();
            finishIfDone();
        });
        auto reference = [&](QTimer& timer, Qt::TimerType type, Series& series) {
            timer.setTimerType(type);
            QObject::connect(&timer, &QTimer::timeout, [&] {
                series.ticks.push_back(bench::nowNs());
                if (int(series.ticks.size()) == length.ticks)
                    timer.stop();
                finishIfDone();
            });
        };
        reference(preciseTimer, Qt::PreciseTimer, precise);
        reference(coarseTimer, Qt::CoarseTimer, coarse);

        probe.startGame();
        game.start = timer1->nextDueNs() - kIntervalNs;
        precise.start = bench::nowNs();
        preciseTimer.start(250);
        coarse.start = bench::nowNs();
        coarseTimer.start(250);
        loop.exec();
        QObject::disconnect(ticks);

        const double nominal = length.ticks * 0.25;
        std::printf("\n%s game: %d ticks of 250 ms, nominal %.3f s\n", length.label, length.ticks,
                    nominal);
        std::printf("  %-22s %12s %10s %10s %12s %10s %13s\n", "clock", "real length", "error",
                    "ratio", "late median", "late max", "drift");
        Figures figures[3];
        int i = 0;
        for (const Series* s : {&game, &precise, &coarse}) {
            const Figures f = figuresOf(*s);
            figures[i++] = f;
            std::printf("  %-22s %10.4f s %+7.2f ms %10.6f %9.2f ms %7.2f ms %+7.2f ms/min\n",
                        s->name, f.lengthS, f.errorMs, f.lengthS / nominal, f.lateMedianMs,
                        f.lateMaxMs, f.driftMsPerMin);
        }
        std::printf(
            "  game's length error against the references: %s of PreciseTimer's, %s of "
            "CoarseTimer's\n",
            bench::ratio(std::abs(figures[0].errorMs), std::abs(figures[1].errorMs)).c_str(),
            bench::ratio(std::abs(figures[0].errorMs), std::abs(figures[2].errorMs)).c_str());
        gameErrors.push_back(figures[0].errorMs);
        allMet = allMet && std::abs(figures[0].errorMs) <= 0.5;
    }

    std::printf("\nGoal: every game within +-0.5 ms of its nominal length, no growth with its "
                "length: %s (errors",
                allMet ? "met" : "MISSED");
    for (double e : gameErrors)
        std::printf(" %+.2f", e);
    std::printf(" ms; load %s)\n", bench::loadAverage().c_str());
    return 0;
}
