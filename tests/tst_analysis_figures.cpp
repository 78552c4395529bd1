// SPDX-License-Identifier: MIT
// The figures of a game's answers: counts, error rates, mean and median times of the correct
// answers per kind of question, the interference and its sentence, and the histogram's bins.

#include "ScriptedGame.h"
#include "analysis/AnswerFigures.h"

#include <QTest>
#include <cmath>

namespace {

// One answer as the tables below write it: agreeing or not, right or wrong, its time (under one
// step of the clock, 16 ms, an answer has no time of its own).
struct A {
    bool congruent;
    bool correct;
    double ms;
};

// The answers of a game played through the model.
std::vector<AnswerRecord> answers(std::initializer_list<A> list) {
    GameScript script;
    for (const A& a : list)
        script.answers.push_back({a.ms, a.correct, 0, a.congruent ? 0 : 1});
    return playScriptedGame(script).answers;
}

// -1 stands for "none" in the tables.
double orNone(const std::optional<double>& v) {
    return v ? *v : -1;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<AnswerRecord>)

class TestAnalysisFigures : public QObject {
    Q_OBJECT

    void compareSide(const ConditionFigures& f, const QList<double>& expected) {
        QCOMPARE(f.count, int(expected[0]));
        QCOMPARE(f.wrong, int(expected[1]));
        QCOMPARE(f.timed, int(expected[2]));
        QCOMPARE(orNone(f.meanMs), expected[3]);
        QCOMPARE(orNone(f.medianMs), expected[4]);
        QCOMPARE(orNone(f.errorRate), f.count ? double(f.wrong) / f.count : -1.0);
    }

private slots:
    void figures_data() {
        QTest::addColumn<std::vector<AnswerRecord>>("game");
        // count, wrong, timed, mean, median
        QTest::addColumn<QList<double>>("same");
        QTest::addColumn<QList<double>>("other");
        QTest::addColumn<double>("interference");

        QTest::newRow("odd counts: the middle answer")
            << answers({{true, true, 300},
                        {false, true, 500},
                        {true, true, 800},
                        {false, true, 2000},
                        {false, true, 600},
                        {true, true, 400},
                        {false, true, 700},
                        {false, true, 650},
                        {false, false, 200}})
            << QList<double>{3, 0, 3, 500, 400} << QList<double>{6, 1, 5, 890, 650} << 250.0;
        QTest::newRow("even counts: the mean of the middle two")
            << answers({{true, true, 1000},
                        {true, true, 300},
                        {true, true, 600},
                        {true, true, 400},
                        {false, true, 1200},
                        {false, true, 700},
                        {false, true, 900},
                        {false, true, 800},
                        {true, false, 100}})
            << QList<double>{5, 1, 4, 575, 500} << QList<double>{4, 0, 4, 900, 850} << 350.0;
        QTest::newRow("no incongruent answers")
            << answers({{true, true, 300}, {true, true, 500}, {true, false, 450}})
            << QList<double>{3, 1, 2, 400, 400} << QList<double>{0, 0, 0, -1, -1} << -1.0;
        QTest::newRow("all wrong")
            << answers({{true, false, 300}, {false, false, 400}, {false, false, 500}})
            << QList<double>{1, 1, 0, -1, -1} << QList<double>{2, 2, 0, -1, -1} << -1.0;
        QTest::newRow("within one step: an answer, not a time")
            << answers({{true, true, 400},
                        {true, true, 0},
                        {true, false, 0},
                        {false, true, 600},
                        {false, true, 0.4}})
            << QList<double>{3, 1, 1, 400, 400} << QList<double>{2, 0, 1, 600, 600} << 200.0;
        QTest::newRow("incongruent faster")
            << answers({{true, true, 700}, {false, true, 550}, {false, true, 650}})
            << QList<double>{1, 0, 1, 700, 700} << QList<double>{2, 0, 2, 600, 600} << -100.0;
        QTest::newRow("no answers") << answers({}) << QList<double>{0, 0, 0, -1, -1}
                                    << QList<double>{0, 0, 0, -1, -1} << -1.0;
    }

    void figures() {
        QFETCH(std::vector<AnswerRecord>, game);
        QFETCH(QList<double>, same);
        QFETCH(QList<double>, other);
        QFETCH(double, interference);

        const GameFigures f = computeFigures(game);
        compareSide(f.congruent, same);
        compareSide(f.incongruent, other);
        QCOMPARE(orNone(f.interferenceMs), interference);
    }

    void line_data() {
        QTest::addColumn<std::vector<AnswerRecord>>("game");
        QTest::addColumn<QString>("line");

        QTest::newRow("slower") << answers({{true, true, 400}, {false, true, 650}})
                                << "色と文字が違うと、答えは中央値で 250 ms 遅くなりました";
        QTest::newRow("rounded to whole ms")
            << answers({{true, true, 400}, {false, true, 400.6}})
            << "色と文字が違うと、答えは中央値で 1 ms 遅くなりました";
        QTest::newRow("faster") << answers({{true, true, 500}, {false, true, 450}})
                                << "色と文字が違うほうが、答えは中央値で 50 ms 速くなりました";
        QTest::newRow("less than half a ms")
            << answers({{true, true, 400}, {false, true, 400.4}})
            << "色と文字が違っても、答えの中央値は変わりませんでした";
        QTest::newRow("no incongruent questions")
            << answers({{true, true, 400}})
            << "色と文字が違う問題への答えがないので、遅れは計れません";
        QTest::newRow("incongruent all wrong")
            << answers({{true, true, 400}, {false, false, 300}})
            << "色と文字が違う問題に正解がないので、遅れは計れません";
        QTest::newRow("no congruent questions")
            << answers({{false, true, 400}})
            << "色と文字が同じ問題への答えがないので、遅れは計れません";
        QTest::newRow("congruent all wrong")
            << answers({{true, false, 400}, {false, true, 300}})
            << "色と文字が同じ問題に正解がないので、遅れは計れません";
        QTest::newRow("all wrong") << answers({{true, false, 400}, {false, false, 300}})
                                   << "正解がないので、遅れは計れません";
        QTest::newRow("no answers") << answers({}) << "答えがないので、遅れは計れません";
    }

    void line() {
        QFETCH(std::vector<AnswerRecord>, game);
        QFETCH(QString, line);
        QCOMPARE(interferenceLine(computeFigures(game)), line);
    }

    // Round widths that cover the range in at most 20 bins; each kind's shares add up to one,
    // the longest answer falls in the last bin, and untimed answers stay out.
    void histogram_data() {
        QTest::addColumn<std::vector<AnswerRecord>>("game");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("bins");

        QTest::newRow("quick answers, 50 ms bins") << answers({{true, true, 320},
                                                               {false, true, 980},
                                                               {false, true, 640},
                                                               {false, false, 5000},
                                                               {true, true, 0}})
                                                   << 300.0 << 50.0 << 14;
        QTest::newRow("a long pause widens the bins")
            << answers({{true, true, 300}, {false, true, 10300}}) << 0.0 << 1000.0 << 11;
        QTest::newRow("one answer") << answers({{false, true, 500}}) << 500.0 << 50.0 << 1;
        QTest::newRow("nothing timed") << answers({{false, false, 500}}) << 0.0 << 0.0 << 0;
    }

    void histogram() {
        QFETCH(std::vector<AnswerRecord>, game);
        QFETCH(double, start);
        QFETCH(double, width);
        QFETCH(int, bins);

        const Histogram h = makeHistogram(game);
        QCOMPARE(h.startMs, start);
        QCOMPARE(h.binMs, width);
        QCOMPARE(int(h.congruent.size()), bins);
        QCOMPARE(int(h.incongruent.size()), bins);
        const GameFigures f = computeFigures(game);
        for (const auto& [shares, timed] : {std::pair{&h.congruent, f.congruent.timed},
                                            std::pair{&h.incongruent, f.incongruent.timed}}) {
            double sum = 0;
            for (double s : *shares)
                sum += s;
            QCOMPARE(qFuzzyCompare(sum, 1.0), timed > 0);
        }
        double longest = 0;
        bool longestCongruent = false;
        for (const AnswerRecord& a : game)
            if (isTimed(a) && a.intervalMs > longest) {
                longest = a.intervalMs;
                longestCongruent = a.congruent;
            }
        if (bins > 0)
            QVERIFY((longestCongruent ? h.congruent : h.incongruent).back() > 0);
    }
};

QTEST_GUILESS_MAIN(TestAnalysisFigures)
#include "tst_analysis_figures.moc"
