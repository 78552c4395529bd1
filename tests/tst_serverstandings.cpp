// SPDX-License-Identifier: MIT
// Where a score stands among everyone's: ranks, the "上位 N%" share and the distribution in
// buckets, worked out from the counts per score, against a count made from scratch out of the
// registrations (ties, hidden and refused registrations, other modes and days); and how the
// buckets and thresholds are cut.

#include "ServerTestSupport.h"
#include "server/store/Standings.h"

#include <QTest>
#include <algorithm>
#include <map>

namespace {

constexpr std::int64_t kDay = 86400;

using Counts = std::vector<ScoreCount>;
using Buckets = std::vector<std::int64_t>;
using Tops = std::vector<int>; // the thresholds of kThresholdShares, -1 for none

} // namespace

class TestServerStandings : public QObject {
    Q_OBJECT

private slots:
    void topPercent_data();
    void topPercent();
    void distribution_data();
    void distribution();
    void standingsAgreeWithCountFromScratch();
};

void TestServerStandings::topPercent_data() {
    QTest::addColumn<qint64>("atOrAbove");
    QTest::addColumn<qint64>("names");
    QTest::addColumn<int>("percent");
    QTest::newRow("leader of a thousand") << qint64(1) << qint64(1000) << 1;
    QTest::newRow("alone") << qint64(1) << qint64(1) << 100;
    QTest::newRow("exact share") << qint64(7) << qint64(100) << 7;
    QTest::newRow("rounded up") << qint64(71) << qint64(1000) << 8;
    QTest::newRow("last") << qint64(1000) << qint64(1000) << 100;
    QTest::newRow("no names") << qint64(0) << qint64(0) << 0;
}

void TestServerStandings::topPercent() {
    QFETCH(qint64, atOrAbove);
    QFETCH(qint64, names);
    QFETCH(int, percent);
    const Standing s{1, atOrAbove, names};
    QCOMPARE(s.topPercent(), percent);
}

void TestServerStandings::distribution_data() {
    QTest::addColumn<Counts>("counts");
    QTest::addColumn<int>("most");
    QTest::addColumn<qint64>("lowest");
    QTest::addColumn<qint64>("width");
    QTest::addColumn<Buckets>("buckets");
    QTest::addColumn<Tops>("tops"); // 1 5 10 25 50 75 90 percent

    QTest::newRow("no names") << Counts{} << 20 << qint64(0) << qint64(1) << Buckets{}
                              << Tops{-1, -1, -1, -1, -1, -1, -1};
    // Three names tied at the top are all of the board: no share below 100% holds them.
    QTest::newRow("one score, tied") << Counts{{150, 3}} << 20 << qint64(150) << qint64(1)
                                     << Buckets{3} << Tops{-1, -1, -1, -1, -1, -1, -1};
    // The whole range of scores in at most 20 buckets: 500 wide, as 200 would make 31.
    QTest::newRow("whole range") << Counts{{6000, 1}, {0, 1}} << 20 << qint64(0) << qint64(500)
                                 << Buckets{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}
                                 << Tops{-1, -1, -1, -1, 6000, 6000, 6000};
    // Buckets start on a multiple of their width, below the lowest score.
    QTest::newRow("aligned") << Counts{{7, 1}, {23, 2}} << 3 << qint64(0) << qint64(10)
                             << Buckets{1, 0, 2} << Tops{-1, -1, -1, -1, -1, 23, 23};
    QTest::newRow("narrow range, width 1")
        << Counts{{12, 2}, {10, 1}, {11, 0}} << 20 << qint64(10) << qint64(1) << Buckets{1, 0, 2}
        << Tops{-1, -1, -1, -1, -1, 12, 12};
    // 100 names: the top 1 at 100, 5 at 90 or more, 10 at 80 or more, 50 at 50 or more.
    QTest::newRow("thresholds") << Counts{{100, 1}, {90, 4}, {80, 5}, {50, 40}, {10, 50}} << 10
                                << qint64(10) << qint64(10)
                                << Buckets{50, 0, 0, 0, 40, 0, 0, 5, 4, 1}
                                << Tops{100, 90, 80, 80, 50, 50, 50};
    QTest::newRow("one bucket") << Counts{{100, 1}, {10, 3}} << 1 << qint64(0) << qint64(200)
                                << Buckets{4} << Tops{-1, -1, -1, 100, 100, 100, 100};
}

void TestServerStandings::distribution() {
    QFETCH(Counts, counts);
    QFETCH(int, most);
    QFETCH(qint64, lowest);
    QFETCH(qint64, width);
    QFETCH(Buckets, buckets);
    QFETCH(Tops, tops);
    const Distribution d = distributionOf(counts, most);
    QCOMPARE(d.buckets, buckets);
    if (!buckets.empty()) {
        QCOMPARE(d.lowest, lowest);
        QCOMPARE(d.width, width);
    }
    Tops got;
    for (const auto& t : d.thresholds)
        got.push_back(t.score ? *t.score : -1);
    QCOMPARE(got, tops);
    std::int64_t names = 0;
    for (std::int64_t b : buckets)
        names += b;
    QCOMPARE(d.names, names);
}

// Registrations over two weeks, some hidden afterwards, some refused by the name's limit of
// three a day, some of the other mode; the boards of Tuesday.
void TestServerStandings::standingsAgreeWithCountFromScratch() {
    StoreLimits quota;
    quota.perName = 3;
    TestDatabase db;
    Store store(db.location(), quota);
    auto session = store.openSession();

    const std::int64_t friday = kMonday - 3 * kDay, tuesday = kMonday + kDay;
    struct Entry {
        const char* name;
        int mode, score;
        std::int64_t at;
        bool hide = false;
        bool stored = false;
        std::int64_t id = 0;
    };
    std::vector<Entry> entries = {
        {"Ann", 4, 300, friday},       {"Ann", 4, 120, kMonday},
        {"Ann", 4, 150, tuesday},      {"Bob", 4, 150, kMonday},
        {"Bob", 4, 150, tuesday},      {"Cy", 4, 90, tuesday},
        {"Cy", 4, 400, tuesday, true}, {"Dee", 4, 90, tuesday},
        {"Eve", 4, 10, kMonday},       {"Eve", 4, 20, kMonday},
        {"Eve", 4, 30, kMonday},       {"Eve", 4, 999, kMonday}, // over the name's limit
        {"Fay", 3, 500, tuesday},      {"Gus", 4, 0, tuesday},
        {"Hal", 4, 700, friday, true},
    };
    int n = 0;
    for (Entry& e : entries) {
        NewRegistration r;
        r.mode = e.mode;
        r.name = e.name;
        r.record = "R" + std::to_string(++n);
        r.speed = "1.00";
        // Each a game of its own.
        r.playedAt =
            QTime(12, 0).addSecs(60 * n).toString(QStringLiteral("HH:mm:ss")).toStdString();
        r.score = e.score;
        const RegisterOutcome out =
            session->registrations().add(r, "192.0.2." + std::to_string(n), e.at);
        e.stored = out.outcome == StoreOutcome::Stored;
        e.id = out.id;
    }
    QVERIFY(!entries[11].stored);
    std::vector<std::int64_t> hidden;
    for (const Entry& e : entries)
        if (e.hide)
            hidden.push_back(e.id);
    QCOMPARE(session->moderation().hide(hidden, {"test", "spam", tuesday}).affected, 2);

    for (Period period : {Period::Today, Period::Week, Period::All}) {
        const BoardKey board = boardAt(period, tuesday);
        const BoardSpan span = spanOf(board);
        // Each name's best on the board, from the registrations themselves.
        std::map<std::string, int> best;
        for (const Entry& e : entries) {
            if (e.mode != 4 || !e.stored || e.hide || e.at < span.first || e.at >= span.end)
                continue;
            auto [it, fresh] = best.emplace(e.name, e.score);
            if (!fresh)
                it->second = std::max(it->second, e.score);
        }
        const QByteArray where = periodName(period).data();
        for (const char* name : {"Ann", "Cy", "Eve", "Nobody"}) {
            for (int score : {0, 10, 30, 90, 120, 150, 200, 300, 400, 700, 1000}) {
                Standing expected{1, 1, 1};
                for (const auto& [other, b] : best) {
                    if (other == name)
                        continue;
                    expected.rank += b > score;
                    expected.atOrAbove += b >= score;
                    ++expected.names;
                }
                const Standing got = session->standings().scoreStanding(4, board, score, name);
                const QByteArray what = where + " " + name + " " + QByteArray::number(score);
                QVERIFY2(got.rank == expected.rank, what);
                QVERIFY2(got.atOrAbove == expected.atOrAbove, what);
                QVERIFY2(got.names == expected.names, what);
            }
        }

        const Distribution d = session->standings().boardDistribution(4, board, 4);
        QVERIFY2(!d.buckets.empty() && d.buckets.size() <= 4, where);
        Buckets counted(d.buckets.size(), 0);
        for (const auto& [name, b] : best) {
            const auto bucket = d.bucketOf(b);
            QVERIFY2(bucket, where);
            ++counted[*bucket];
        }
        QCOMPARE(d.buckets, counted);
        QCOMPARE(d.names, std::int64_t(best.size()));
        QCOMPARE(d.buckets.front() > 0 && d.buckets.back() > 0, true);
    }
}

QTEST_GUILESS_MAIN(TestServerStandings)
#include "tst_serverstandings.moc"
