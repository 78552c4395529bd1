// SPDX-License-Identifier: MIT
// The ranking benchmark's data: fills a database with registrations in one transaction, as if
// they had come in over the last four weeks, and writes registration addresses that are all new
// to it, one a line, for wrk to send.
//
//   bench_ranking_data fill DB COUNT          COUNT registrations from 20 000 players
//   bench_ranking_data targets FILE COUNT     COUNT registration addresses (path and query)
//   bench_ranking_data count DB               prints how many registrations DB holds

#include "base/RankingRecord.h"
#include "server/Store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {

// A game that could have been played: 60 to 200 answers, mostly right, a score that the
// answers allow; the record as the game builds it at `time`.
TNewRegistration Game(std::mt19937& random, const std::string& name, QTime time) {
    std::uniform_int_distribution<int> answers(60, 200), wrongPercent(0, 15), mode(0, 4);
    const int total = answers(random);
    const int failer = total * wrongPercent(random) / 100;
    const int success = total - failer;
    std::uniform_int_distribution<int> score(-2 * failer, success * 3);
    TNewRegistration r;
    r.mode = mode(random) == 0 ? 3 : 4;
    r.name = name;
    r.url = "http://" + name + ".example/";
    r.score = score(random);
    r.success = success;
    r.failer = failer;
    char speed[32];
    std::snprintf(speed, sizeof speed, "%3.2f", double(total) / 59);
    r.speed = speed;
    r.playedAt = time.toString(QStringLiteral("HH:mm:ss")).toStdString();
    r.record = BuildRecordText(QString::number(r.score), QString::fromLatin1(speed),
                               QString::number(success), QString::number(failer), time);
    return r;
}

int Fill(const QString& db, long count) {
    std::mt19937 random(16);
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    std::uniform_int_distribution<std::int64_t> age(0, 28 * 86400);
    std::uniform_int_distribution<int> player(0, 19999), second(0, 86399);
    std::vector<TNewRegistration> rows;
    std::vector<std::int64_t> times;
    rows.reserve(std::size_t(count));
    for (long i = 0; i < count; ++i) {
        const std::string name = "player" + std::to_string(player(random));
        rows.push_back(Game(random, name, QTime(0, 0).addSecs(second(random))));
        times.push_back(now - age(random));
    }
    Store store(db);
    store.OpenSession()->Import(rows, times);
    return 0;
}

int Targets(const char* file, long count) {
    std::mt19937 random(19);
    std::ofstream out(file);
    for (long i = 0; i < count; ++i) {
        // A new name for every registration: each stores a row and raises three boards.
        const TNewRegistration r =
            Game(random, "bench" + std::to_string(i), QTime(0, 0).addSecs(int(i % 86400)));
        out << "/soft/zmr/record.cgi?" << r.record << '&' << r.mode << '&' << r.name << '&' << r.url
            << '\n';
    }
    return out ? 0 : 1;
}

int Count(const QString& path) {
    long long n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("c"));
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("SELECT COUNT(*) FROM registration")) && q.next())
            n = q.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("c"));
    std::printf("%lld\n", n);
    return n < 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string what = argc > 1 ? argv[1] : "";
    try {
        if (what == "fill" && argc == 4)
            return Fill(QString::fromLocal8Bit(argv[2]), std::stol(argv[3]));
        if (what == "targets" && argc == 4)
            return Targets(argv[2], std::stol(argv[3]));
        if (what == "count" && argc == 3)
            return Count(QString::fromLocal8Bit(argv[2]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_ranking_data: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: bench_ranking_data fill DB COUNT | targets FILE COUNT | "
                         "count DB\n");
    return 2;
}
