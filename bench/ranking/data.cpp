// SPDX-License-Identifier: MIT
// The ranking benchmark's data: fills a database with registrations in one transaction, as if
// they had come in over the last four weeks, and writes registration addresses that are all new
// to it, one a line, for wrk to send. DB is what --db takes: an SQLite file or PostgreSQL.
//
//   bench_ranking_data fill DB COUNT            COUNT registrations from 20 000 players, one by
//                                               one through the store
//   bench_ranking_data bulk DB COUNT [PLAYERS]  the same in bulk: the boards worked out here
//                                               and every table written by multi-row INSERTs;
//                                               PLAYERS (20 000) players in all
//   bench_ranking_data targets FILE COUNT [P]   COUNT registration addresses (path and query),
//                                               names starting with P (default "bench")
//   bench_ranking_data games FILE COUNT         COUNT games played through the game's model,
//                                               one a line: the registration address, a tab,
//                                               and the upload of its answers in hexadecimal
//   bench_ranking_data name DB NAME COUNT       COUNT more registrations of one name, through
//                                               the store (for the moderation benchmark)
//   bench_ranking_data count DB                 prints how many registrations DB holds, how
//                                               many of them are doubled, and how many are
//                                               verified

#include "base/GameUpload.h"
#include "base/RankingRecord.h"
#include "server/store/DatabaseLocation.h"
#include "server/store/Periods.h"
#include "server/store/SqlDialect.h"
#include "server/store/Store.h"
#include "server/store/StoreRegistrations.h"
#include "tests/ScriptedGame.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>

namespace {

// A game that an honest one-minute game could have sent: R right answers (40 to 200), W wrong
// ones (at most a tenth of R), the speed label they make, and a score near R * R / 60 within
// what R right and W wrong answers can give in a minute: never below 0, at most 10 a right one;
// the record as the game builds it at `time`.
NewRegistration game(std::mt19937& random, const std::string& name, QTime time) {
    std::uniform_int_distribution<int> rightAnswers(40, 200), mode(0, 4);
    const int success = rightAnswers(random);
    const int failer = std::uniform_int_distribution<int>(0, success / 10)(random);
    const double lowest =
        (success <= 30 ? success * success / 60.0 : success - 15.0) - 312.5 * failer;
    const double highest =
        62.5 * success - (failer <= 30 ? 5.0 * failer * failer / 60 : 5.0 * failer - 75);
    const int low = std::max(0, int(std::ceil(lowest)));
    const int high = std::min(10 * success, int(std::floor(highest)));
    std::uniform_int_distribution<int> spread(-success / 4, success / 4);
    NewRegistration r;
    r.mode = mode(random) == 0 ? 3 : 4;
    r.name = name;
    r.url = "http://" + name + ".example/";
    r.score = std::clamp(success * success / 60 - 5 * failer + spread(random), low, high);
    r.success = success;
    r.failer = failer;
    char speed[32];
    std::snprintf(speed, sizeof speed, "%3.2f", double(success + failer) / 59);
    r.speed = speed;
    r.playedAt = time.toString(QStringLiteral("HH:mm:ss")).toStdString();
    r.record = buildRecordText(QString::number(r.score), QString::fromLatin1(speed),
                               QString::number(success), QString::number(failer), time);
    return r;
}

// COUNT games of `players` players over the last four weeks, in the order they came in.
void games(long count, long players, std::vector<NewRegistration>& rows,
           std::vector<std::int64_t>& times) {
    std::mt19937 random(16);
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    std::uniform_int_distribution<std::int64_t> age(0, 28 * 86400);
    std::uniform_int_distribution<long> player(0, players - 1);
    // Played on even seconds of the day: the registrations that `targets` writes use the odd
    // ones, so that none of them repeats a stored record.
    std::uniform_int_distribution<int> second(0, 86399 / 2);
    rows.reserve(std::size_t(count));
    for (long i = 0; i < count; ++i) {
        const std::string name = "player" + std::to_string(player(random));
        rows.push_back(game(random, name, QTime(0, 0).addSecs(2 * second(random))));
        times.push_back(now - age(random));
    }
    std::sort(times.begin(), times.end());
}

int fill(const QString& db, long count) {
    std::vector<NewRegistration> rows;
    std::vector<std::int64_t> times;
    games(count, 20000, rows, times);
    Store store(db);
    store.openSession()->registrations().import(rows, times);
    return 0;
}

int name(const QString& db, const std::string& name, long count) {
    std::mt19937 random(23);
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    std::vector<NewRegistration> rows;
    std::vector<std::int64_t> times;
    for (long i = 0; i < count; ++i) {
        // A second of the day each: no two records alike.
        rows.push_back(game(random, name, QTime(0, 0).addSecs(int(i % 86400))));
        times.push_back(now - 28 * 86400 + i * 28 * 86400 / std::max(count, 1L));
    }
    Store store(db);
    store.openSession()->registrations().import(rows, times);
    return 0;
}

// A connection of its own to the database --db names.
QSqlDatabase connect(const QString& text, const QString& name) {
    QString error;
    const auto location = parseDatabaseLocation(text, {}, &error);
    if (!location)
        throw std::runtime_error(error.toStdString());
    const SqlDialect dialect = SqlDialect::forLocation(*location);
    QSqlDatabase db = QSqlDatabase::addDatabase(dialect.driver, name);
    dialect.configure(db, *location);
    if (!db.open())
        throw std::runtime_error("cannot open " + location->describe().toStdString());
    return db;
}

void run(QSqlDatabase& db, const std::string& sql) {
    QSqlQuery q(db);
    if (!q.exec(QString::fromStdString(sql)))
        throw std::runtime_error(q.lastError().text().toStdString());
}

// The generated texts are letters, digits and punctuation without quotes; doubled anyway.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char ch : s) {
        out += ch;
        if (ch == '\'')
            out += ch;
    }
    return out + "'";
}

// Rows written 1000 to a statement.
class Batch {
public:
    Batch(QSqlDatabase& db, std::string head) : db_(db), head_(std::move(head)) {}
    void add(const std::string& values) {
        sql_ += (n_ == 0 ? head_ + " VALUES " : std::string(",")) + "(" + values + ")";
        if (++n_ == 1000)
            flush();
    }
    void flush() {
        if (n_ > 0)
            run(db_, sql_);
        sql_.clear();
        n_ = 0;
    }

private:
    QSqlDatabase& db_;
    std::string head_, sql_;
    int n_ = 0;
};

int bulk(const QString& text, long count, long players) {
    std::vector<NewRegistration> rows;
    std::vector<std::int64_t> times;
    games(count, players, rows, times);
    { Store migrated(text); }
    QSqlDatabase db = connect(text, QStringLiteral("bulk"));
    run(db, "BEGIN");
    Batch registrations(db, "INSERT INTO registration (id, mode, name, url, record, score, "
                            "success, failer, speed, played_at, registered_at)");
    // Each name's best per board: the first of its highest scores, as the store keeps it.
    using Key = std::tuple<int, int, std::int64_t, std::string>;
    std::map<Key, std::pair<int, std::int64_t>> best;
    std::int64_t id = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const NewRegistration& r = rows[i];
        ++id;
        registrations.add(std::to_string(id) + "," + std::to_string(r.mode) + "," + quote(r.name) +
                          "," + quote(r.url) + "," + quote(r.record) + "," +
                          std::to_string(r.score) + "," + std::to_string(r.success) + "," +
                          std::to_string(r.failer) + "," + quote(r.speed) + "," +
                          quote(r.playedAt) + "," + std::to_string(times[i]));
        for (Period period : {Period::All, Period::Week, Period::Today}) {
            const BoardKey board = boardAt(period, times[i]);
            auto [it, fresh] = best.try_emplace(Key{r.mode, int(board.period), board.start, r.name},
                                                std::make_pair(r.score, id));
            if (!fresh && r.score > it->second.first)
                it->second = {r.score, id};
        }
    }
    registrations.flush();
    Batch bests(db, "INSERT INTO best (mode, board_period, board_start, name, score, "
                    "registration_id)");
    std::map<std::tuple<int, int, std::int64_t, int>, long> names;
    for (const auto& [key, value] : best) {
        const auto& [mode, period, start, name] = key;
        bests.add(std::to_string(mode) + "," + std::to_string(period) + "," +
                  std::to_string(start) + "," + quote(name) + "," + std::to_string(value.first) +
                  "," + std::to_string(value.second));
        ++names[{mode, period, start, value.first}];
    }
    bests.flush();
    Batch scores(db, "INSERT INTO board_score (mode, board_period, board_start, score, names)");
    for (const auto& [key, n] : names) {
        const auto& [mode, period, start, score] = key;
        scores.add(std::to_string(mode) + "," + std::to_string(period) + "," +
                   std::to_string(start) + "," + std::to_string(score) + "," + std::to_string(n));
    }
    scores.flush();
    if (db.driverName() == QStringLiteral("QPSQL"))
        run(db, "SELECT setval(pg_get_serial_sequence('registration', 'id'), " +
                    std::to_string(id) + ")");
    run(db, "COMMIT");
    run(db, "ANALYZE");
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bulk"));
    std::printf("%ld registrations, %zu best rows\n", count, best.size());
    return 0;
}

int targets(const char* file, long count, const std::string& prefix) {
    // Each prefix its own games, so that the files of several runs against one database hold
    // different records.
    std::seed_seq seed(prefix.begin(), prefix.end());
    std::mt19937 random(seed);
    std::set<std::string> records;
    std::ofstream out(file);
    for (long i = 0; i < count; ++i) {
        // A new name for every registration: each stores a row and raises three boards. Odd
        // seconds of the day, and no record twice: a record is held by the first name that
        // sends it.
        const QTime time = QTime(0, 0).addSecs(int(2 * (i % (86400 / 2)) + 1));
        NewRegistration r;
        do
            r = game(random, prefix + std::to_string(i), time);
        while (!records.insert(r.record).second);
        out << "/soft/zmr/record.cgi?" << r.record << '&' << r.mode << '&' << r.name << '&' << r.url
            << '\n';
    }
    return out ? 0 : 1;
}

int games(const char* file, long count) {
    std::mt19937 random(20261218);
    std::normal_distribution<double> spread(0, 90);
    std::ofstream out(file);
    for (long i = 0; i < count; ++i) {
        // Forty answers of a player: slower on questions whose word and colour differ, one in
        // twelve wrong; a name of its own, and a time of day that makes the record its own.
        GameScript script;
        script.gameKind = 4;
        for (int k = 0; k < 40; ++k) {
            ScriptedAnswer a;
            a.word = int(random() % 4);
            a.colour = random() % 4 == 0 ? a.word : (a.word + 1) % 4;
            a.correct = random() % 12 != 0;
            a.ms = std::max(250.0, (a.word == a.colour ? 560 : 650) + spread(random));
            script.answers.push_back(a);
        }
        const GameResult game = playScriptedGame(script);
        if (shownScore(game.score) < 0) {
            --i;
            continue;
        }
        const QTime time = QTime(0, 0).addSecs(int(i % 86400));
        const std::string record = scriptedRecord(game, time);
        const QByteArray bytes = encodeUpload(uploadOf(game, record)).toHex();
        out << "/soft/zmr/record.cgi?" << record << "&4&v" << i << "&\t" << bytes.constData()
            << '\n';
    }
    return out ? 0 : 1;
}

int count(const QString& text) {
    long long n = -1, doubled = -1, verified = -1;
    {
        QSqlDatabase db = connect(text, QStringLiteral("c"));
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT COUNT(*), COUNT(*) - (SELECT COUNT(*) FROM (SELECT "
                                  "DISTINCT mode, name, record FROM registration) AS d) FROM "
                                  "registration")) &&
            q.next()) {
            n = q.value(0).toLongLong();
            doubled = q.value(1).toLongLong();
        }
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM registration WHERE verified > 0")) &&
            q.next())
            verified = q.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("c"));
    std::printf("%lld %lld %lld\n", n, doubled, verified);
    return n < 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string what = argc > 1 ? argv[1] : "";
    try {
        if (what == "fill" && argc == 4)
            return fill(QString::fromLocal8Bit(argv[2]), std::stol(argv[3]));
        if (what == "bulk" && (argc == 4 || argc == 5))
            return bulk(QString::fromLocal8Bit(argv[2]), std::stol(argv[3]),
                        argc == 5 ? std::max(1L, std::stol(argv[4])) : 20000);
        if (what == "targets" && (argc == 4 || argc == 5))
            return targets(argv[2], std::stol(argv[3]), argc == 5 ? argv[4] : "bench");
        if (what == "name" && argc == 5)
            return name(QString::fromLocal8Bit(argv[2]), argv[3], std::stol(argv[4]));
        if (what == "games" && argc == 4)
            return games(argv[2], std::stol(argv[3]));
        if (what == "count" && argc == 3)
            return count(QString::fromLocal8Bit(argv[2]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_ranking_data: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: bench_ranking_data fill DB COUNT | bulk DB COUNT [PLAYERS] | targets FILE "
                 "COUNT [PREFIX] | games FILE COUNT | name DB NAME COUNT | count DB\n");
    return 2;
}
