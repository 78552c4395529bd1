// SPDX-License-Identifier: MIT
// Several zanmira-ranking processes on one database, and the faults a site meets: the same
// reload and one address's registrations sent to every process at once, a process killed in the
// middle of a burst, the database restarted under load (PostgreSQL), the disk full (SQLite).
// Whatever happens, a registration answered 200 is stored, once, and nothing is half stored.
// And a big board whose deepest pages are asked for over and over. All traffic goes to
// 127.0.0.1, bounded in count.

#include "HttpTestClient.h"
#include "ServerTestSupport.h"
#include "StartedProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QStorageInfo>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

// A server program on a free port of 127.0.0.1, ended by its process id.
class ServerProcess : public StartedProcess {
public:
    explicit ServerProcess(const QString& location, const QStringList& extra = {})
        : StartedProcess(QStringLiteral(ZANMIRA_RANKING_PROGRAM),
                         QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                     QStringLiteral("--db"), location, QStringLiteral("--threads"),
                                     QStringLiteral("4")} +
                             extra,
                         QStringLiteral("serving http://127\\.0\\.0\\.1:(\\d+)/ from "),
                         QProcess::StandardError) {}
    void kill(int signal) { stop(signal); }
};

// Starts `count` servers on the database; false when one did not start.
bool startServers(std::vector<std::unique_ptr<ServerProcess>>& servers, int count,
                  const QString& location, const QStringList& extra = {}) {
    for (int i = 0; i < count; ++i) {
        servers.push_back(std::make_unique<ServerProcess>(location, extra));
        if (servers.back()->port() < 0)
            return false;
    }
    return true;
}

std::string registrationUrl(int i, int score = 50) {
    return registrationTarget(record(score, 60, 0, QTime(0, 0).addSecs(i % 86400)), "4",
                              "N" + std::to_string(i), "");
}

// What came back for each registration sent.
struct Answers {
    std::mutex mutex;
    std::map<int, int> status; // registration number -> status (-1: no answer)
    std::set<int> stored;      // answered 200 with the registered page
    int false200 = 0;          // 200 without the registered page

    void note(int i, const ClientResponse& r) {
        const std::lock_guard lock(mutex);
        status[i] = r.status;
        if (r.status == 200) {
            if (contains(r.body, "登録しました"))
                stored.insert(i);
            else
                ++false200;
        } else if (contains(r.body, "登録しました")) {
            ++false200;
        }
    }
    int count(int s) {
        const std::lock_guard lock(mutex);
        return int(std::count_if(status.begin(), status.end(),
                                 [s](const auto& e) { return e.second == s; }));
    }
};

// Registrations of names N<i> that are stored, among `numbers`.
long long storedOf(const TestDatabase& db, const std::set<int>& numbers) {
    if (numbers.empty())
        return 0;
    QStringList names;
    for (int i : numbers)
        names << QStringLiteral("'N%1'").arg(i);
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM registration WHERE name IN (%1)")
                         .arg(names.join(QLatin1Char(','))));
}

// Registrations missing a name's row on any of their three boards, and scores counted amiss.
long long halfStored(const TestDatabase& db) {
    return db.scalar(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM registration r WHERE (SELECT COUNT(*) FROM best b WHERE "
        "b.mode = r.mode AND b.name = r.name) < 3) + (SELECT COUNT(*) FROM board_score s WHERE "
        "names <> (SELECT COUNT(*) FROM best b WHERE b.mode = s.mode AND b.board_period = "
        "s.board_period AND b.board_start = s.board_start AND b.score = s.score))"));
}

QString script(const char* name) {
    return qEnvironmentVariable("ZANMIRA_SOURCE_DIR") + QStringLiteral("/scripts/") +
           QString::fromLatin1(name);
}

bool runScript(const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(script("pg-cluster"), arguments);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestServerScale : public QObject {
    Q_OBJECT

private slots:
    void acrossProcesses_data();
    void acrossProcesses();
    void killedInBurst();
    void databaseRestarted();
    void diskFull();
    void deepRequestsUnderLoad();
};

void TestServerScale::acrossProcesses_data() {
    QTest::addColumn<int>("processes");
    QTest::newRow("2 processes") << 2;
    QTest::newRow("4 processes") << 4;
}

void TestServerScale::acrossProcesses() {
    // Every process gets the same reload at once, then one address's registrations: one row
    // for the reload, and the address's limit for the day counted once across them all.
    QFETCH(int, processes);
    TestDatabase db;
    { Store migrated(db.location()); } // the schema before the processes race to it
    std::vector<std::unique_ptr<ServerProcess>> servers;
    QVERIFY(startServers(servers, processes, db.location(),
                         {QStringLiteral("--limit-per-day"), QStringLiteral("6")}));

    constexpr int kThreads = 8, kSends = 5, kOthers = 24;
    const std::string reload = registrationUrl(0, 77);
    Answers reloads, others;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            HttpTestClient c(servers[std::size_t(t % processes)]->port());
            for (int i = 0; i < kSends; ++i)
                reloads.note(t * kSends + i, c.get(reload));
        });
    for (auto& t : threads)
        t.join();
    threads.clear();
    QCOMPARE(reloads.count(200), kThreads * kSends);
    QCOMPARE(reloads.false200, 0);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM registration")), 1);

    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            HttpTestClient c(servers[std::size_t(t % processes)]->port());
            for (int i = t; i < kOthers; i += kThreads)
                others.note(1 + i, c.get(registrationUrl(1 + i)));
        });
    for (auto& t : threads)
        t.join();
    // The reload took one of the six.
    QCOMPARE(others.count(200), 5);
    QCOMPARE(others.count(429), kOthers - 5);
    QCOMPARE(others.false200, 0);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM registration")), 6);
    QCOMPARE(storedOf(db, others.stored), 5);
    QCOMPARE(halfStored(db), 0);
}

void TestServerScale::killedInBurst() {
    // Four clients register new names through two processes; one process is killed with
    // SIGKILL in the middle. What it answered 200 before it died is stored; what it did not
    // answer is stored whole or not at all.
    TestDatabase db;
    { Store migrated(db.location()); }
    std::vector<std::unique_ptr<ServerProcess>> servers;
    QVERIFY(startServers(servers, 2, db.location(),
                         {QStringLiteral("--limit-per-minute"), QStringLiteral("100000"),
                          QStringLiteral("--limit-per-day"), QStringLiteral("100000")}));
    // The clients keep registering until the kill: those of the killed process until their
    // first request without an answer, the others for at least kEach registrations each. A
    // fixed count could all be answered before the kill on a fast machine.
    constexpr int kClients = 4, kEach = 60, kMost = 5000;
    Answers answers;
    std::atomic<int> answered{0};
    std::atomic<bool> killed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t)
        threads.emplace_back([&, t] {
            HttpTestClient c(servers[std::size_t(t % 2)]->port());
            for (int i = 0; i < kMost; ++i) {
                const int n = t * kMost + i;
                const ClientResponse r = c.get(registrationUrl(n));
                answers.note(n, r);
                ++answered;
                if (r.status == -1 || (killed.load() && i + 1 >= kEach))
                    break;
            }
        });
    QTRY_VERIFY_WITH_TIMEOUT(answered.load() >= kClients * kEach / 3, 60000);
    servers[0]->kill(SIGKILL);
    killed = true;
    for (auto& t : threads)
        t.join();

    QCOMPARE(answers.false200, 0);
    QVERIFY(answers.count(-1) > 0); // the killed process left some unanswered
    QCOMPARE(storedOf(db, answers.stored), (long long)answers.stored.size());
    QVERIFY(answers.stored.size() >= std::size_t(kClients / 2 * kEach)); // the survivor's
    QCOMPARE(halfStored(db), 0);
}

void TestServerScale::databaseRestarted() {
    if (!TestDatabase::postgres())
        QSKIP("the database server restarts on PostgreSQL only");
    // A cluster of this test's own: the other suites keep theirs while this one goes down.
    QTemporaryDir state;
    const QString cluster = state.filePath(QStringLiteral("pg"));
    QVERIFY(runScript({QStringLiteral("init"), cluster}));
    const auto destroy = qScopeGuard([&] { runScript({QStringLiteral("destroy"), cluster}); });
    QFile conninfo(cluster + QStringLiteral("/conninfo"));
    QVERIFY(conninfo.open(QIODevice::ReadOnly));
    QFile passwordFile(cluster + QStringLiteral("/password"));
    QString location = QString::fromUtf8(conninfo.readAll()).trimmed();

    std::vector<std::unique_ptr<ServerProcess>> servers;
    QVERIFY(startServers(servers, 2, location,
                         {QStringLiteral("--db-password-file"), passwordFile.fileName(),
                          QStringLiteral("--limit-per-minute"), QStringLiteral("100000"),
                          QStringLiteral("--limit-per-day"), QStringLiteral("100000")}));

    // Two clients register all along, until 20 have been stored after the restart.
    Answers answers;
    std::atomic<bool> restarted{false}, stop{false};
    std::atomic<int> storedAfter{0}, unavailableDuring{0}, sent{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            HttpTestClient c(servers[std::size_t(t)]->port());
            for (int i = 0; !stop && i < 5000; ++i) {
                const int n = t * 100000 + i;
                const ClientResponse r = c.get(registrationUrl(n));
                answers.note(n, r);
                ++sent;
                if (r.status == 200 && restarted)
                    ++storedAfter;
                if (r.status == 503 && !restarted)
                    ++unavailableDuring;
                if (r.status == 503)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    const auto join = qScopeGuard([&] {
        stop = true;
        for (auto& t : threads)
            t.join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(sent.load() >= 20, 30000);
    QVERIFY(runScript({QStringLiteral("stop"), cluster}));
    QTRY_VERIFY_WITH_TIMEOUT(unavailableDuring.load() >= 4, 30000);
    QVERIFY(runScript({QStringLiteral("start"), cluster}));
    restarted = true;
    // Back by themselves within a few seconds.
    QTRY_VERIFY_WITH_TIMEOUT(storedAfter.load() >= 20, 10000);
    stop = true;
    for (auto& t : threads)
        t.join();
    threads.clear();

    QCOMPARE(answers.false200, 0);
    QCOMPARE(answers.count(200) + answers.count(503), int(answers.status.size()));
    // Counted on this test's cluster, with its password.
    QVERIFY(passwordFile.open(QIODevice::ReadOnly));
    const QString password = QString::fromUtf8(passwordFile.readAll().trimmed());
    location += QStringLiteral(" password=") + password;
    TestDatabase counted(location);
    QCOMPARE(storedOf(counted, answers.stored), (long long)answers.stored.size());
    QCOMPARE(halfStored(counted), 0);
}

void TestServerScale::diskFull() {
    if (TestDatabase::postgres())
        QSKIP("the disk filling up is the SQLite engine's case");
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    QTemporaryDir dir;
    const QString mount = dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mount));
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=4m"), QStringLiteral("tmpfs"), mount}) != 0)
        QSKIP("a tmpfs cannot be mounted here");
    const auto unmount = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mount});
    });

    const QString location = mount + QStringLiteral("/ranking.sqlite");
    Answers answers;
    {
        ServerProcess server(location,
                             {QStringLiteral("--limit-per-minute"), QStringLiteral("100000"),
                              QStringLiteral("--limit-per-day"), QStringLiteral("100000")});
        QVERIFY(server.port() > 0);
        HttpTestClient c(server.port());
        for (int i = 0; i < 5; ++i)
            answers.note(i, c.get(registrationUrl(i)));
        QCOMPARE(answers.count(200), 5);

        // The rest of the disk taken by a file; registrations until they fail, and a few more.
        QFile filler(mount + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        int failed = 0;
        for (int i = 5; i < 400 && failed < 5; ++i) {
            const ClientResponse r = c.get(registrationUrl(i, 60 + i % 40));
            answers.note(i, r);
            failed += r.status == 503;
        }
        QCOMPARE(failed, 5);
        QCOMPARE(answers.false200, 0);

        // Space again: registrations are stored again.
        QVERIFY(filler.remove());
        const ClientResponse again = c.get(registrationUrl(1000));
        answers.note(1000, again);
        QCOMPARE(again.status, 200);
    }
    TestDatabase counted(location);
    QCOMPARE(storedOf(counted, answers.stored), (long long)answers.stored.size());
    QCOMPARE(halfStored(counted), 0);
}

void TestServerScale::deepRequestsUnderLoad() {
    // A board of 200 000 names and one at the very bottom; eight clients ask, over and over,
    // for the bottom name's neighbourhood and the deepest pages. Meanwhile the health check and
    // the list page answer within a second, every time.
    TestDatabase db;
    { Store migrated(db.location()); }
    constexpr int kNames = 200000;
    QVERIFY(db.exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO registration (mode, name, url, record, score, success, failer, speed, "
            "played_at, registered_at) SELECT 4, 'B' || i, '', 'R' || i, (%1 - i) / 2, 100, 0, "
            "'1.69', '12:00:00', %2 FROM n")
            .arg(kNames)
            .arg(kMonday)));
    QVERIFY(db.exec(
        QStringLiteral(
            "INSERT INTO registration (mode, name, url, record, score, success, failer, speed, "
            "played_at, registered_at) VALUES (4, 'Bottom', '', 'R0', -2147483647, 0, 100, '1.69', "
            "'12:00:00', %1)")
            .arg(kMonday)));
    QVERIFY(db.exec(QStringLiteral(
        "INSERT INTO best (mode, board_period, board_start, name, score, registration_id) "
        "SELECT mode, 0, 0, name, score, id FROM registration")));
    QVERIFY(db.exec(
        QStringLiteral("INSERT INTO board_score (mode, board_period, board_start, score, names) "
                       "SELECT mode, board_period, board_start, score, COUNT(*) FROM best "
                       "GROUP BY mode, board_period, board_start, score")));
    if (TestDatabase::postgres())
        QVERIFY(db.exec(QStringLiteral("ANALYZE")));

    // Every deep request reaches the database: the API's limit per address is lifted.
    ServerProcess server(db.location(),
                         {QStringLiteral("--api-limit-per-minute"), QStringLiteral("1000000000")});
    QVERIFY(server.port() > 0);
    {
        HttpTestClient c(server.port());
        const ClientResponse bottom = c.get("/api/v1/ranking/around?mode=4&name=Bottom");
        QCOMPARE(bottom.status, 200);
        QVERIFY(contains(bottom.body, "\"rank\":" + std::to_string(kNames + 1)));
        QCOMPARE(c.get("/api/v1/ranking?offset=1000&limit=100").status, 200);
    }

    const std::vector<std::string> deep = {
        "/api/v1/ranking/around?mode=4&period=all&name=Bottom",
        "/api/v1/ranking?mode=4&period=all&offset=1000&limit=100",
        "/api/v1/ranking?mode=4&period=all&offset=1000&limit=100&after=50000.1",
        "/api/v1/ranking/around?mode=4&period=all&name=B" + std::to_string(kNames / 2)};
    std::atomic<bool> stop{false};
    std::atomic<int> deepAnswered{0}, deepFailed{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t)
        clients.emplace_back([&, t] {
            HttpTestClient c(server.port());
            for (int i = 0; !stop && i < 3000; ++i) {
                const ClientResponse r = c.get(deep[std::size_t(t + i) % deep.size()]);
                ++(r.status == 200 ? deepAnswered : deepFailed);
            }
        });
    const auto join = qScopeGuard([&] {
        stop = true;
        for (auto& t : clients)
            t.join();
    });

    HttpTestClient probe(server.port());
    qint64 slowest = 0;
    int probes = 0, failed = 0;
    QElapsedTimer during;
    during.start();
    while (during.elapsed() < 8000) {
        QElapsedTimer one;
        one.start();
        const ClientResponse r =
            probe.get(probes % 2 ? "/healthz" : "/soft/zmr/ranking.cgi?mode=4&period=all");
        slowest = std::max(slowest, one.elapsed());
        failed += r.status != 200;
        ++probes;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop = true;
    qInfo("%d probes, the slowest %lld ms; %d deep requests answered, %d not", probes,
          (long long)slowest, deepAnswered.load(), deepFailed.load());
    QCOMPARE(failed, 0);
    QVERIFY2(slowest < 1000, qPrintable(QStringLiteral("a probe took %1 ms").arg(slowest)));
    QVERIFY(deepAnswered.load() > 0);
}

QTEST_GUILESS_MAIN(TestServerScale)
#include "tst_serverscale.moc"
