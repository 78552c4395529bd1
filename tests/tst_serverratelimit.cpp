// SPDX-License-Identifier: MIT
// The API's token bucket per client: bursts, refilling, keys apart, the bound on the keys it
// remembers, and its count under threads.

#include "server/site/RateLimiter.h"

#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

class TestServerRateLimit : public QObject {
    Q_OBJECT

private slots:
    void bucket_data();
    void bucket();
    void threads();
};

void TestServerRateLimit::bucket_data() {
    QTest::addColumn<int>("perMinute");
    QTest::addColumn<int>("maxKeys");
    // Steps "SECONDS:KEY=WAIT": at that time `KEY` takes a token; WAIT is 0 when it got one,
    // else the seconds it is told to wait.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("tracked"); // keys remembered after the last step

    QTest::newRow("a burst of the rate, then refused")
        << 3 << 100 << "0:a=0 0:a=0 0:a=0 0:a=20" << 1;
    QTest::newRow("one token every 60 / rate seconds")
        << 3 << 100 << "0:a=0 0:a=0 0:a=0 10:a=10 20:a=0 20:a=20 39:a=1 40:a=0" << 1;
    QTest::newRow("no more than a burst after a long quiet")
        << 2 << 100 << "0:a=0 0:a=0 3600:a=0 3600:a=0 3600:a=30" << 1;
    QTest::newRow("a refusal costs nothing") << 1 << 100 << "0:a=0 30:a=30 30:a=30 60:a=0" << 1;
    QTest::newRow("keys apart") << 1 << 100 << "0:a=0 0:a=60 0:b=0 0:b=60 0:a=60" << 2;
    QTest::newRow("full buckets forgotten") << 60 << 100 << "0:a=0 0:b=0 30:c=0 61:d=0" << 1;
    QTest::newRow("at the cap the fullest goes")
        << 1 << 2 << "0:a=0 1:b=0 2:c=0 2:c=60 2:a=0 2:b=0 2:b=60" << 2;
}

void TestServerRateLimit::bucket() {
    QFETCH(int, perMinute);
    QFETCH(int, maxKeys);
    QFETCH(QString, steps);
    QFETCH(int, tracked);

    using Clock = std::chrono::steady_clock;
    Clock::time_point now{};
    RateLimiter limiter(perMinute, std::size_t(maxKeys), [&now] { return now; });
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        const QStringList parts = step.split(QRegularExpression(QStringLiteral("[:=]")));
        QCOMPARE(parts.size(), 3);
        now = Clock::time_point(std::chrono::seconds(parts[0].toInt()));
        QCOMPARE(QStringLiteral("%1 -> %2").arg(step).arg(limiter.take(parts[1].toStdString())),
                 QStringLiteral("%1 -> %2").arg(step, parts[2]));
        QVERIFY(limiter.tracked() <= std::size_t(maxKeys));
    }
    QCOMPARE(limiter.tracked(), std::size_t(tracked));
}

void TestServerRateLimit::threads() {
    // Four threads at once on one key and a stopped clock: exactly the burst gets through.
    RateLimiter limiter(1000, 16, [] { return std::chrono::steady_clock::time_point{}; });
    std::atomic<int> granted{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                if (limiter.take("2001:db8::/64") == 0)
                    ++granted;
        });
    for (std::thread& w : workers)
        w.join();
    QCOMPARE(granted.load(), 1000);
}

QTEST_GUILESS_MAIN(TestServerRateLimit)
#include "tst_serverratelimit.moc"
