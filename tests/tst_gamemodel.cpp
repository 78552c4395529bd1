// SPDX-License-Identifier: MIT
// The rules of one game, without a window: questions, scoring, the clock and the record of
// every answer, driven by injected draws and clock readings.

#include "base/GameModel.h"
#include "base/HighScore.h"
#include "base/Seams.h"

#include <QSignalSpy>
#include <QTest>
#include <deque>

Q_DECLARE_METATYPE(AnswerKey)

namespace {

// Draws and clock readings that the test lays out in advance.
struct Scripted {
    ScopedServices scope;
    std::deque<std::uint32_t> draws;
    std::int64_t ns = 5'000'000'000;
    Scripted() {
        services().nextRandom = [this] {
            const std::uint32_t d = draws.empty() ? 0 : draws.front();
            if (!draws.empty())
                draws.pop_front();
            return d;
        };
        services().monotonicNs = [this] { return ns; };
        services().calendarSeconds = [] { return std::int64_t(1'700'000'000); };
    }
    void question(int word, int colour) {
        draws.push_back(std::uint32_t(word));
        draws.push_back(std::uint32_t(colour));
    }
    void waitMs(double ms) { ns += std::int64_t(ms * 1e6); }
};

} // namespace

class TestGameModel : public QObject {
    Q_OBJECT
private slots:
    void answerValue_data();
    void answerValue();
    void playedGame();
    void clock_data();
    void clock();
    void finishAndAbort();
    void highScore_data();
    void highScore();
};

void TestGameModel::answerValue_data() {
    QTest::addColumn<double>("intervalMs");
    QTest::addColumn<bool>("withinStep");
    QTest::addColumn<double>("speed");
    // Keys pressed together, or within one step of the clock, are worth exactly 1.
    QTest::newRow("same instant") << 0.0 << true << 1.0;
    QTest::newRow("0.3 ms") << 0.3 << true << 1.0;
    QTest::newRow("15.9 ms") << 15.9 << true << 1.0;
    QTest::newRow("16 ms") << 16.0 << false << 62.5;
    QTest::newRow("250 ms") << 250.0 << false << 4.0;
    QTest::newRow("one second") << 1000.0 << false << 1.0;
    QTest::newRow("four seconds") << 4000.0 << false << 0.25;
}

void TestGameModel::answerValue() {
    QFETCH(double, intervalMs);
    QFETCH(bool, withinStep);
    QFETCH(double, speed);
    for (const bool right : {true, false}) {
        Scripted s;
        GameModel model;
        model.reset();
        s.question(1, 1); // 青 in blue: Enter is right
        s.question(0, 2);
        model.start(4);
        s.waitMs(intervalMs);
        const AnswerOutcome out = model.answer(right ? AnswerKey::Enter : AnswerKey::Space);
        QCOMPARE(out.record.correct, right);
        QCOMPARE(out.record.withinStep, withinStep);
        QCOMPARE(out.speed, speed);
        QCOMPARE(out.record.points, right ? speed : -5 * speed);
        QCOMPARE(model.score(), out.record.points);
        QCOMPARE(out.record.intervalMs, intervalMs);
    }
}

void TestGameModel::playedGame() {
    Scripted s;
    GameModel model;
    model.reset();
    s.question(0, 0); // 赤 in red
    s.question(1, 2); // 青 in yellow
    s.question(3, 3); // 緑 in green
    s.question(2, 0); // 黄 in red
    model.start(4);
    QCOMPARE(model.phase(), GamePhase::Playing);
    QCOMPARE(model.question().word, 0);
    QSignalSpy scores(&model, &GameModel::scoreChanged);
    QSignalSpy counts(&model, &GameModel::countsChanged);

    struct Step {
        double waitMs;
        AnswerKey key;
        bool correct;
        double points;
    } const steps[] = {
        {500, AnswerKey::Enter, true, 2.0},    // agrees, Enter: right, half a second
        {1000, AnswerKey::Enter, false, -5.0}, // disagrees, Enter: wrong, one second
        {250, AnswerKey::Enter, true, 4.0},    // agrees, Enter: right
        {2000, AnswerKey::Space, true, 0.5},   // disagrees, Space: right
    };
    for (const Step& step : steps) {
        s.waitMs(step.waitMs);
        model.answer(step.key);
    }
    QCOMPARE(model.successCount(), 3);
    QCOMPARE(model.failerCount(), 1);
    QCOMPARE(model.score(), 1.5);
    // Every answer tells the window its new score and counts.
    QCOMPARE(scores.count(), 4);
    QCOMPARE(scores.at(1).at(0).toDouble(), -3.0);
    QCOMPARE(scores.at(3).at(0).toDouble(), 1.5);
    QCOMPARE(counts.count(), 4);
    QCOMPARE(counts.at(1), (QVariantList{1, 1}));
    QCOMPARE(counts.at(3), (QVariantList{3, 1}));

    const GameResult& r = model.result();
    QCOMPARE(r.gameKind, 4);
    QCOMPARE(int(r.answers.size()), 4);
    const int words[] = {0, 1, 3, 2}, colours[] = {0, 2, 3, 0};
    for (int i = 0; i < 4; ++i) {
        const AnswerRecord& a = r.answers[std::size_t(i)];
        QCOMPARE(a.question, i + 1);
        QCOMPARE(a.word, words[i]);
        QCOMPARE(a.colour, colours[i]);
        QCOMPARE(a.congruent, words[i] == colours[i]);
        QCOMPARE(a.key, steps[i].key);
        QCOMPARE(a.correct, steps[i].correct);
        QCOMPARE(a.intervalMs, steps[i].waitMs);
        QCOMPARE(a.points, steps[i].points);
    }
    QCOMPARE(r.success, 3);
    QCOMPARE(r.failer, 1);
    QCOMPARE(r.score, 1.5);
}

void TestGameModel::clock_data() {
    QTest::addColumn<int>("entry"); // in the list of game lengths
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("oneMinute");
    QTest::addColumn<int>("skipTo");
    QTest::newRow("0.5 minutes") << 0 << 120 << false << 114;
    QTest::newRow("1 minute") << 1 << 240 << true << 228;
    QTest::newRow("2 minutes") << 2 << 480 << false << 456;
    QTest::newRow("3 minutes") << 3 << 720 << false << 684;
    QTest::newRow("4 minutes") << 4 << 960 << false << 912;
    QTest::newRow("5 minutes") << 5 << 1200 << false << 1140;
}

void TestGameModel::clock() {
    QFETCH(int, entry);
    QFETCH(int, limit);
    QFETCH(bool, oneMinute);
    QFETCH(int, skipTo);
    Scripted s;
    GameModel model;
    model.chooseLength(entry);
    QCOMPARE(model.limitTicks(), limit);
    QCOMPARE(model.isOneMinute(), oneMinute);
    QSignalSpy moved(&model, &GameModel::ticksChanged);
    model.reset();
    model.start(3);
    QVERIFY(!model.tick());
    QVERIFY(!model.takeAverageSpeed()); // under a second
    // The last answer's speed lapses every three seconds of play, not between.
    QVERIFY(!model.answerSpeedLapsed());
    while (model.ticks() < 11)
        model.tick();
    QVERIFY(!model.answerSpeedLapsed());
    model.tick();
    QVERIFY(model.answerSpeedLapsed());
    model.tick();
    QVERIFY(!model.answerSpeedLapsed());
    model.skipNearEnd();
    QCOMPARE(model.ticks(), skipTo);
    QCOMPARE(moved.count(), 1 + 13 + 1); // the reset, every tick, the skip
    QCOMPARE(moved.last().at(0).toInt(), skipTo);
    model.skipNearEnd();
    QCOMPARE(model.ticks(), skipTo);
    s.waitMs(300);
    model.answer(AnswerKey::Space);
    while (model.ticks() < limit - 1)
        QVERIFY(!model.tick());
    QVERIFY(model.takeAverageSpeed());
    QCOMPARE(model.averageSpeed(), 1.0 / ((limit - 1) / 4));
    QVERIFY(model.tick());
    QVERIFY(model.tick()); // the clock never passes the end
    QCOMPARE(model.ticks(), limit);
    QVERIFY(model.takeAverageSpeed());
    QCOMPARE(model.averageSpeed(), 1.0 / (limit / 4));
}

void TestGameModel::finishAndAbort() {
    Scripted s;
    GameModel model;
    QSignalSpy finished(&model, &GameModel::finished);
    model.reset();
    model.start(7); // not a mode: the previous one stays
    QCOMPARE(model.gameKind(), 4);
    s.waitMs(100);
    model.answer(AnswerKey::Enter);
    model.abort();
    QCOMPARE(model.phase(), GamePhase::Idle);
    QCOMPARE(model.result().end, GameEnd::Aborted);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(model.successCount() + model.failerCount(), 1); // figures stay until a reset

    model.reset();
    QCOMPARE(model.score(), 0.0);
    QCOMPARE(model.ticks(), 0);
    model.start(3);
    QVERIFY(model.result().answers.empty());
    model.finish();
    QCOMPARE(model.phase(), GamePhase::Finished);
    QCOMPARE(finished.count(), 1);
    const auto result = finished.at(0).at(0).value<GameResult>();
    QCOMPARE(result.gameKind, 3);
    QCOMPARE(result.end, GameEnd::Completed);
}

// A finished game against the high scores: only a one-minute game of either mode counts, with
// its score as the screen shows it (rounded, a half up) against its own mode's high score.
void TestGameModel::highScore_data() {
    QTest::addColumn<double>("score");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("oneMinute");
    QTest::addColumn<int>("before"); // the mode's high score; the other mode's is 999
    QTest::addColumn<bool>("counts");
    QTest::addColumn<int>("after");

    QTest::newRow("beats") << 250.3 << 4 << true << 240 << true << 250;
    QTest::newRow("ties once rounded") << 249.6 << 4 << true << 250 << true << 250;
    QTest::newRow("a half rounds up, as shown") << 250.5 << 4 << true << 250 << true << 251;
    QTest::newRow("below") << 12.0 << 4 << true << 40 << true << 40;
    QTest::newRow("three colours") << 150.0 << 3 << true << 100 << true << 150;
    QTest::newRow("0.4 counts as 0") << 0.4 << 4 << true << 0 << true << 0;
    QTest::newRow("-0.3 shows -0, counts as 0") << -0.3 << 4 << true << -1 << true << 0;
    QTest::newRow("-3 beats hand-edited -5") << -3.2 << 4 << true << -5 << true << -3;
    QTest::newRow("two minutes") << 300.0 << 4 << false << 100 << false << 100;
    QTest::newRow("neither mode") << 300.0 << 0 << true << 100 << false << 100;
}

void TestGameModel::highScore() {
    QFETCH(double, score);
    QFETCH(int, mode);
    QFETCH(bool, oneMinute);
    QFETCH(int, before);
    QFETCH(bool, counts);
    QFETCH(int, after);

    GameSummary game;
    game.score = score;
    game.mode = mode;
    game.oneMinute = oneMinute;
    ScoreData scores;
    scores.userName = "Taro";
    scores.hiScore4 = mode == 3 ? 999 : before;
    scores.hiScore3 = mode == 3 ? before : 999;
    ScoreData expected = scores;
    (mode == 3 ? expected.hiScore3 : expected.hiScore4) = after;

    const std::optional<HighScoreChange> change = highScoreAfterGame(game, scores);
    QCOMPARE(change.has_value(), counts);
    if (!change)
        return;
    QCOMPARE(*change, (HighScoreChange{mode, before, after}));
    QCOMPARE(change->raised(), after != before);
    applyHighScore(*change, scores);
    QCOMPARE(scores, expected);
}

QTEST_GUILESS_MAIN(TestGameModel)
#include "tst_gamemodel.moc"
