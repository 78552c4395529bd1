// SPDX-License-Identifier: MIT
#pragma once
// Helpers shared by the ranking server's test suites: honest score records, a store on a fresh
// database of the suite's engine (TestDatabase.h), and a clock that only moves when a test moves
// it.

#include "TestDatabase.h"
#include "base/RankingRecord.h"
#include "server/site/Site.h"
#include "server/store/Store.h"
#include "server/store/StoreBoards.h"
#include "server/store/StoreModeration.h"
#include "server/store/StoreRegistrations.h"
#include "server/store/StoreStandings.h"

#include <QDateTime>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// What the game's average-speed label shows when the player registers: the answers over 59
// seconds, "%3.2f".
inline std::string speedLabel(long long answers) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%3.2f", double(answers) / 59);
    return buffer;
}

// The scrambled record an honest one-minute game sends; `speed` replaces the label's text.
inline std::string record(int score, int success, int failer, QTime time = QTime(12, 34, 56),
                          std::string speed = {}) {
    if (speed.empty())
        speed = speedLabel(static_cast<long long>(success) + failer);
    return buildRecordText(QString::asprintf("%3d", score), QString::fromStdString(speed),
                           QString::number(success), QString::number(failer), time);
}

inline std::string registrationTarget(const std::string& record, const std::string& mode,
                                      const std::string& name, const std::string& url) {
    return "/soft/zmr/record.cgi?" + record + "&" + mode + "&" + name + "&" + url;
}

// 2024-05-06 (a Monday) 12:00:00 in Japan.
constexpr std::int64_t kMonday = 1714964400;

// A site on a fresh database, on a clock the test sets, its log kept for the test.
struct SiteFixture {
    TestDatabase db;
    std::atomic<std::int64_t> now{kMonday};
    std::mutex logMutex;
    std::vector<std::string> log;
    std::unique_ptr<Store> store;
    std::unique_ptr<Site> site;
    std::unique_ptr<StoreSession> session;

    explicit SiteFixture(StoreLimits quota = {}, ServerMetrics* metrics = nullptr) {
        store = std::make_unique<Store>(location(), quota);
        SiteConfig config;
        config.metrics = metrics;
        config.now = [this] { return now.load(); };
        config.log = [this](std::string_view line) {
            const std::lock_guard lock(logMutex);
            log.emplace_back(line);
        };
        site = std::make_unique<Site>(*store, config);
        session = store->openSession();
    }
    ~SiteFixture() {
        session.reset();
        site.reset();
        store.reset();
    }
    QString location() const { return db.location(); }
    std::vector<std::string> loggedLines() {
        const std::lock_guard lock(logMutex);
        return log;
    }

    HttpResponse get(const std::string& target, const std::string& client = "192.0.2.1") {
        return site->handle(HttpRequest{"GET", target, client, {}, {}}, session.get());
    }

    // A number the database gives, through a connection of its own.
    long long scalar(const QString& sql) const { return db.scalar(sql); }
    long long rows(const QString& table) const {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    }
    // Scores on the boards whose count of names differs from the names with that best score.
    long long scoreCountsAmiss() const {
        return scalar(QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM board_score s WHERE names <> (SELECT COUNT(*) FROM "
            "best b WHERE b.mode = s.mode AND b.board_period = s.board_period AND "
            "b.board_start = s.board_start AND b.score = s.score)) + (SELECT COUNT(*) FROM best b "
            "WHERE NOT EXISTS (SELECT 1 FROM board_score s WHERE b.mode = s.mode AND "
            "b.board_period = s.board_period AND b.board_start = s.board_start AND "
            "b.score = s.score))"));
    }
};

// A second site on a fixture's database and clock, as another server process would be, whose
// cached pages stay for an hour unless the database says that something changed.
struct OtherProcess {
    Store store;
    Site site;
    std::unique_ptr<StoreSession> session;

    explicit OtherProcess(SiteFixture& f)
        : store(f.location()), site(store, config(f)), session(store.openSession()) {}
    HttpResponse get(const std::string& target) {
        return site.handle({"GET", target, "192.0.2.9", {}, {}}, session.get());
    }

private:
    static SiteConfig config(SiteFixture& f) {
        SiteConfig config;
        config.now = [&f] { return f.now.load(); };
        config.listCacheAge = std::chrono::hours(1);
        return config;
    }
};

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What the built program's host commands (`zanmira-ranking admin ...`) answered.
struct AdminRun {
    int exitCode = -1;
    QString out, err;
};

// Runs `zanmira-ranking admin` with the arguments, for up to a minute.
inline AdminRun runAdmin(const QStringList& arguments) {
    QProcess program;
    program.start(QStringLiteral(ZANMIRA_RANKING_PROGRAM),
                  QStringList{QStringLiteral("admin")} + arguments);
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        return {};
    }
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            QString::fromUtf8(program.readAllStandardOutput()),
            QString::fromUtf8(program.readAllStandardError())};
}
