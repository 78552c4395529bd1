// SPDX-License-Identifier: MIT
#include "analysis/AnalysisHistory.h"

#include "analysis/AnswerCsv.h"
#include "analysis/AnswerFigures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <atomic>

namespace {

// The layout this program writes. A file of a later version is left alone.
constexpr int SchemaVersion = 1;

const char* const Schema[] = {
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    // One row per game. The medians and the interference are the game's figures as stored,
    // so that the daily charts need not read the answers.
    "CREATE TABLE games ("
    " id INTEGER PRIMARY KEY,"
    " finished_at TEXT NOT NULL," // local time, yyyy-MM-ddTHH:mm:ss.zzz
    " day TEXT NOT NULL,"         // local date, yyyy-MM-dd
    " mode INTEGER NOT NULL,"
    " game_length_ticks INTEGER NOT NULL,"
    " aborted INTEGER NOT NULL,"
    " success INTEGER NOT NULL,"
    " failer INTEGER NOT NULL,"
    " score REAL NOT NULL,"
    " answer_count INTEGER NOT NULL,"
    " congruent_median_ms REAL,"
    " incongruent_median_ms REAL,"
    " interference_ms REAL)",
    "CREATE INDEX games_finished_at ON games (finished_at)",
    "CREATE INDEX games_day ON games (day, mode)",
    // The daily charts' figures, one row per day and mode, brought up to date with every game
    // stored: the window reads them without going through the games.
    "CREATE TABLE days ("
    " day TEXT NOT NULL,"
    " mode INTEGER NOT NULL,"
    " minute_games INTEGER NOT NULL," // completed one-minute games
    " best_score REAL,"
    " median_score REAL,"
    " interference_games INTEGER NOT NULL," // completed games with both kinds of time
    " median_interference_ms REAL,"
    " PRIMARY KEY (day, mode)) WITHOUT ROWID",
    "CREATE TABLE answers ("
    " game_id INTEGER NOT NULL REFERENCES games (id) ON DELETE CASCADE,"
    " question INTEGER NOT NULL,"
    " word INTEGER NOT NULL,"
    " colour INTEGER NOT NULL,"
    " congruent INTEGER NOT NULL,"
    " key INTEGER NOT NULL," // 0 Enter, 1 Space
    " correct INTEGER NOT NULL,"
    " interval_ms REAL NOT NULL,"
    " within_step INTEGER NOT NULL,"
    " points REAL NOT NULL,"
    " PRIMARY KEY (game_id, question)) WITHOUT ROWID",
};

// Both are ISO 8601 and read back as such, which is much quicker than through a format.
const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
const QString DayFormat = QStringLiteral("yyyy-MM-dd");

QString reasonOf(const QSqlError& error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// Whether a file or folder may be written. The player's removing every write bit counts, also
// for root, whom the bits would not stop: the score file beside the program is treated alike.
bool writable(const QFileInfo& info) {
    constexpr auto anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.isWritable() && (info.permissions() & anyWrite);
}

QVariant optionalValue(const std::optional<double>& value) {
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Double));
}

// The number, the largest and the median of a column over the rows of `where` (which takes the
// day and the mode as parameters): one row, with no largest or median when there are no rows.
QString medianOf(const char* column, const char* where) {
    return QStringLiteral("SELECT count(*), max(value),"
                          " avg(CASE WHEN r IN ((total + 1) / 2, (total + 2) / 2) THEN value END)"
                          " FROM (SELECT %1 AS value, row_number() OVER (ORDER BY %1) AS r,"
                          " count(*) OVER () AS total"
                          " FROM games WHERE day = ? AND mode = ? AND %2)")
        .arg(QLatin1String(column), QLatin1String(where));
}

} // namespace

QString AnalysisHistory::DefaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("history.sqlite"));
}

AnalysisHistory::AnalysisHistory(QString path) : path_(std::move(path)) {
    static std::atomic<int> count{0};
    connection_ = QStringLiteral("zanmira-history-%1").arg(++count);
}

AnalysisHistory::~AnalysisHistory() {
    if (!QSqlDatabase::contains(connection_))
        return;
    database().close();
    QSqlDatabase::removeDatabase(connection_);
}

QSqlDatabase AnalysisHistory::database() const {
    // The connection is made at its first use, not with the history: making it loads the SQLite
    // driver (a plugin, and SQLite with it), which the game's start does not need.
    if (!QSqlDatabase::contains(connection_))
        return QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    return QSqlDatabase::database(connection_, false);
}

QString AnalysisHistory::problem() const {
    if (readProblem_.isEmpty() || writeProblem_.isEmpty())
        return readProblem_ + writeProblem_;
    return readProblem_ + QLatin1Char('\n') + writeProblem_;
}

void AnalysisHistory::readFailed(const QString& what, const QString& reason) {
    readProblem_ = QStringLiteral("履歴%1（%2）").arg(what, reason);
}

bool AnalysisHistory::open() {
    if (ready_)
        return true;
    QSqlDatabase db = database();
    db.close();
    if (!db.isValid()) {
        readFailed(QStringLiteral("に使う SQLite が見つかりません"), reasonOf(db.lastError()));
        return false;
    }
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) {
        readFailed(QStringLiteral("のフォルダを作れません"), folder);
        return false;
    }
    const QFileInfo file(path_);
    readOnly_ = !writable(QFileInfo(folder)) || (file.exists() && !writable(file));
    db.setDatabaseName(path_);
    db.setConnectOptions(readOnly_
                             ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000")
                             : QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        readFailed(QStringLiteral(" %1 を開けません").arg(QDir::toNativeSeparators(path_)),
                   reasonOf(db.lastError()));
        return false;
    }

    // A file that is not a database shows itself at the first read.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"
                               " AND name = 'schema_version'")) ||
        !q.next()) {
        readFailed(QStringLiteral(" %1 を読めません").arg(QDir::toNativeSeparators(path_)),
                   reasonOf(q.lastError()));
        db.close();
        return false;
    }
    if (q.value(0).toInt() == 0) {
        if (!createSchema()) {
            db.close();
            return false;
        }
    } else {
        if (!q.exec(QStringLiteral("SELECT max(version) FROM schema_version")) || !q.next()) {
            readFailed(QStringLiteral(" %1 を読めません").arg(QDir::toNativeSeparators(path_)),
                       reasonOf(q.lastError()));
            db.close();
            return false;
        }
        const int version = q.value(0).toInt();
        if (version != SchemaVersion) {
            readFailed(
                QStringLiteral(" %1 は別の版の形式です").arg(QDir::toNativeSeparators(path_)),
                QStringLiteral("版 %1").arg(version));
            db.close();
            return false;
        }
    }
    q.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    readProblem_.clear();
    ready_ = true;
    return true;
}

bool AnalysisHistory::createSchema() {
    QSqlDatabase db = database();
    if (!db.transaction()) {
        readFailed(QStringLiteral(" %1 を作れません").arg(QDir::toNativeSeparators(path_)),
                   reasonOf(db.lastError()));
        return false;
    }
    QSqlQuery q(db);
    bool ok = true;
    for (const char* statement : Schema)
        ok = ok && q.exec(QLatin1String(statement));
    ok = ok && q.exec(QStringLiteral("INSERT INTO schema_version VALUES (%1)").arg(SchemaVersion));
    const QString reason = reasonOf(q.lastError());
    if (!ok || !db.commit()) {
        readFailed(QStringLiteral(" %1 を作れません").arg(QDir::toNativeSeparators(path_)),
                   ok ? reasonOf(db.lastError()) : reason);
        db.rollback();
        return false;
    }
    return true;
}

std::optional<qint64> AnalysisHistory::append(const GameResult& game) {
    // The days and the export need the moment the game ended.
    if (!game.finishedAt.isValid()) {
        writeProblem_ = QStringLiteral("終わった時刻のない対局は履歴に残せません。");
        return std::nullopt;
    }
    if (readOnly_)
        ready_ = false; // it may have been made writable since
    if (!open()) {
        writeProblem_ = QStringLiteral("この対局は履歴に残せませんでした。");
        return std::nullopt;
    }
    if (readOnly_) {
        writeProblem_ =
            QStringLiteral("この対局は履歴に残せませんでした（%1 は読み取り専用です）。")
                .arg(QDir::toNativeSeparators(path_));
        return std::nullopt;
    }
    QSqlDatabase db = database();
    const auto failed = [&](const QSqlError& error) -> std::optional<qint64> {
        writeProblem_ =
            QStringLiteral("この対局は履歴に残せませんでした（%1）。").arg(reasonOf(error));
        db.rollback();
        return std::nullopt;
    };
    if (!db.transaction())
        return failed(db.lastError());

    const GameFigures figures = ComputeFigures(game.answers);
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO games (finished_at, day, mode, game_length_ticks, aborted, success, failer,"
        " score, answer_count, congruent_median_ms, incongruent_median_ms, interference_ms)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(game.finishedAt.toString(TimeFormat));
    q.addBindValue(game.finishedAt.date().toString(DayFormat));
    q.addBindValue(game.gameKind);
    q.addBindValue(game.limitTicks);
    q.addBindValue(game.end == GameEnd::Aborted ? 1 : 0);
    q.addBindValue(game.success);
    q.addBindValue(game.failer);
    q.addBindValue(game.score);
    q.addBindValue(qint64(game.answers.size()));
    q.addBindValue(optionalValue(figures.congruent.medianMs));
    q.addBindValue(optionalValue(figures.incongruent.medianMs));
    q.addBindValue(optionalValue(figures.interferenceMs));
    if (!q.exec())
        return failed(q.lastError());
    const qint64 id = q.lastInsertId().toLongLong();

    QSqlQuery a(db);
    a.prepare(QStringLiteral("INSERT INTO answers VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const AnswerRecord& r : game.answers) {
        a.bindValue(0, id);
        a.bindValue(1, r.question);
        a.bindValue(2, r.word);
        a.bindValue(3, r.colour);
        a.bindValue(4, r.congruent ? 1 : 0);
        a.bindValue(5, r.key == AnswerKey::Enter ? 0 : 1);
        a.bindValue(6, r.correct ? 1 : 0);
        a.bindValue(7, r.intervalMs);
        a.bindValue(8, r.withinStep ? 1 : 0);
        a.bindValue(9, r.points);
        if (!a.exec())
            return failed(a.lastError());
    }
    // The day's figures of this mode again, with the new game.
    const QString day = game.finishedAt.date().toString(DayFormat);
    QSqlQuery scores(db), interference(db), days(db);
    scores.prepare(medianOf("score", "game_length_ticks = 240 AND aborted = 0"));
    interference.prepare(
        medianOf("interference_ms", "aborted = 0 AND interference_ms IS NOT NULL"));
    for (QSqlQuery* query : {&scores, &interference}) {
        query->addBindValue(day);
        query->addBindValue(game.gameKind);
        if (!query->exec() || !query->next())
            return failed(query->lastError());
    }
    days.prepare(QStringLiteral("INSERT OR REPLACE INTO days VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant& value :
         {QVariant(day), QVariant(game.gameKind), scores.value(0), scores.value(1), scores.value(2),
          interference.value(0), interference.value(2)})
        days.addBindValue(value);
    if (!days.exec())
        return failed(days.lastError());
    scores.finish();
    interference.finish();
    if (!db.commit())
        return failed(db.lastError());
    writeProblem_.clear();
    return id;
}

std::optional<qint64> AnalysisHistory::idOf(const GameResult& game) {
    if (!open())
        return std::nullopt;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT id FROM games WHERE finished_at = ? AND mode = ?"
                             " AND game_length_ticks = ? AND answer_count = ?"
                             " ORDER BY id DESC LIMIT 1"));
    q.addBindValue(game.finishedAt.toString(TimeFormat));
    q.addBindValue(game.gameKind);
    q.addBindValue(game.limitTicks);
    q.addBindValue(qint64(game.answers.size()));
    if (!q.exec()) {
        readFailed(QStringLiteral("を読めません"), reasonOf(q.lastError()));
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

std::optional<qint64> AnalysisHistory::gameCount() {
    if (!open())
        return std::nullopt;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM games")) || !q.next()) {
        readFailed(QStringLiteral("を読めません"), reasonOf(q.lastError()));
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

std::optional<std::vector<DailyScore>> AnalysisHistory::dailyScores() {
    if (!open())
        return std::nullopt;
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT day, mode, minute_games, best_score, median_score FROM days"
                               " WHERE minute_games > 0 ORDER BY day, mode DESC"))) {
        readFailed(QStringLiteral("を読めません"), reasonOf(q.lastError()));
        return std::nullopt;
    }
    std::vector<DailyScore> days;
    while (q.next())
        days.push_back({QDate::fromString(q.value(0).toString(), Qt::ISODate), q.value(1).toInt(),
                        q.value(2).toInt(), q.value(3).toDouble(), q.value(4).toDouble()});
    return days;
}

std::optional<std::vector<DailyInterference>> AnalysisHistory::dailyInterference() {
    if (!open())
        return std::nullopt;
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(
            QStringLiteral("SELECT day, mode, interference_games, median_interference_ms"
                           " FROM days WHERE interference_games > 0 ORDER BY day, mode DESC"))) {
        readFailed(QStringLiteral("を読めません"), reasonOf(q.lastError()));
        return std::nullopt;
    }
    std::vector<DailyInterference> days;
    while (q.next())
        days.push_back({QDate::fromString(q.value(0).toString(), Qt::ISODate), q.value(1).toInt(),
                        q.value(2).toInt(), q.value(3).toDouble()});
    return days;
}

std::optional<QString> AnalysisHistory::exportCsv(QIODevice& out) {
    if (!open())
        return problem();
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(
            "SELECT g.id, g.finished_at, g.mode, g.game_length_ticks, a.question, a.word,"
            " a.colour, a.congruent, a.key, a.correct, a.interval_ms, a.within_step, a.points"
            " FROM answers a JOIN games g ON g.id = a.game_id ORDER BY a.game_id, a.question"))) {
        readFailed(QStringLiteral("を読めません"), reasonOf(q.lastError()));
        return problem();
    }
    QByteArray chunk = CsvHeader();
    CsvGame game;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        if (game.id != id)
            game = CsvGame(id, QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs),
                           q.value(2).toInt(), q.value(3).toInt());
        AnswerRecord a;
        a.question = q.value(4).toInt();
        a.word = q.value(5).toInt();
        a.colour = q.value(6).toInt();
        a.congruent = q.value(7).toInt() != 0;
        a.key = q.value(8).toInt() == 0 ? AnswerKey::Enter : AnswerKey::Space;
        a.correct = q.value(9).toInt() != 0;
        a.intervalMs = q.value(10).toDouble();
        a.withinStep = q.value(11).toInt() != 0;
        a.points = q.value(12).toDouble();
        AppendCsvRow(chunk, game, a);
        if (chunk.size() >= 1 << 16) {
            if (std::optional<QString> reason = WriteAll(out, chunk))
                return reason;
            chunk.clear();
        }
    }
    if (q.lastError().isValid()) {
        readFailed(QStringLiteral("を読めません"), reasonOf(q.lastError()));
        return problem();
    }
    return WriteAll(out, chunk);
}
