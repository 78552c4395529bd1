// SPDX-License-Identifier: MIT
// Games verified from their answers as the site shows them and the host sees them: put in
// through the store (verified and not), marked on the list, a name's page and the
// registration's answer, and in the JSON; the interference's share among the all-time board's
// verified games; --boards verified, which leaves other games off the boards and their ranks and
// builds the boards again when the policy changes; and admin list's filters and flags, run as
// the real program.

#include "ScriptedGame.h"
#include "ServerTestSupport.h"

#include "base/GameUpload.h"
#include "server/site/Pages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

constexpr std::int64_t kDay = 86400;

// A registration as the store keeps it, with an honest record of its score (so that the
// registration's address can be sent again and answered from what is stored).
struct Game {
    const char* name;
    int score;
    Verification verification = Verification::None;
    std::optional<double> interferenceMs = std::nullopt;
    int second = 0; // the record's time of day, to tell a name's games apart
    QByteArray answers = {};
};

NewRegistration registrationOf(const Game& g) {
    NewRegistration r;
    r.name = g.name;
    r.score = g.score;
    r.success = 60;
    r.failer = 1;
    r.record = record(g.score, 60, 1, QTime(12, 0, g.second));
    r.speed = speedLabel(61);
    r.playedAt = "12:00:00";
    r.verification = g.verification;
    r.interferenceMs = g.interferenceMs;
    r.answers = g.answers;
    return r;
}

void put(Store& store, const std::vector<Game>& games, std::int64_t at = kMonday) {
    std::vector<NewRegistration> rows;
    std::vector<std::int64_t> times;
    for (const Game& g : games) {
        rows.push_back(registrationOf(g));
        times.push_back(at);
    }
    store.openSession()->registrations().import(rows, times);
}

// The registration's address of a game put in: its answer comes from what is stored.
std::string again(const Game& g) {
    return registrationTarget(registrationOf(g).record, "4", g.name, "");
}

QJsonArray entries(SiteFixture& f, const std::string& target) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(f.get(target).body))
        .object()
        .value(QStringLiteral("entries"))
        .toArray();
}

// A board as the store reads it: "rank name score".
QStringList board(Store& store, Period period = Period::All, std::int64_t at = kMonday) {
    QStringList out;
    for (const BoardRow& row : store.openSession()->boards().board(4, boardAt(period, at), 0, 100))
        out << QStringLiteral("%1 %2 %3")
                   .arg(row.rank)
                   .arg(QString::fromStdString(row.name))
                   .arg(row.score);
    return out;
}

// The table row of a page that holds `name`'s link, or "" when none does.
std::string rowOf(const std::string& page, const std::string& name) {
    const std::size_t at = page.find(">" + name + "</a>");
    if (at == std::string::npos)
        return {};
    const std::size_t begin = page.rfind("<tr", at), end = page.find("</tr>", at);
    return page.substr(begin, end - begin);
}

// The all-time boards' verified rows counted by interference otherwise than their rows say.
long long interferenceCountsAmiss(const TestDatabase& db) {
    const QString rows = QStringLiteral(
        "SELECT b.mode, CAST(ROUND(CAST(r.interference_ms AS NUMERIC)) AS INTEGER) AS ms, "
        "COUNT(*) AS games FROM best b JOIN registration r ON r.id = b.registration_id "
        "WHERE b.board_period = 0 AND r.verified > 0 AND r.interference_ms IS NOT NULL "
        "GROUP BY b.mode, ms");
    return db.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM (") + rows +
                     QStringLiteral(") AS t WHERE NOT EXISTS (SELECT 1 FROM board_interference c "
                                    "WHERE c.mode = t.mode AND c.interference_ms = t.ms AND "
                                    "c.games = t.games)) + (SELECT COUNT(*) FROM "
                                    "board_interference WHERE games <> 0) - (SELECT COUNT(*) "
                                    "FROM (") +
                     rows + QStringLiteral(") AS u)"));
}

using Run = AdminRun;

Run admin(const QString& location, const QStringList& arguments) {
    return runAdmin(QStringList{QStringLiteral("--db"), location} + arguments);
}

// A one-minute game of 90 answers as a reader plays it, the first `fast` of them at 60 ms.
GameResult playedGame(int fast = 0) {
    GameScript script;
    for (int i = 0; i < 90; ++i) {
        const int word = i % 4, colour = i % 3 == 0 ? word : (word + 1) % 4;
        script.answers.push_back(
            {i < fast ? 60.0 : 450.0 + (i * 37) % 200 + (word == colour ? 0 : 120), true, word,
             colour});
    }
    return playScriptedGame(script);
}

QByteArray keptAnswers(const GameResult& game) {
    return qCompress(encodeUpload(uploadOf(game, "RECORD")));
}

} // namespace

class TestServerVerified : public QObject {
    Q_OBJECT

private slots:
    void marksAndJson();
    void answerPage();
    void interferenceShare();
    void verifiedBoards();
    void policyChangeRebuilds();
    void adminListsAndFlags();
};

// The list, a name's page and the JSON tell verified games from the others; an unverified game
// looks as it always did.
void TestServerVerified::marksAndJson() {
    SiteFixture f;
    put(*f.store,
        {{"Ann", 50, Verification::Answers, 84.4}, {"Ben", 45, Verification::Dealt}, {"Cy", 40}});

    const std::string list = f.get("/soft/zmr/ranking.cgi?mode=4&period=all").body;
    QVERIFY(contains(rowOf(list, "Ann"), "title=\""));
    QVERIFY(contains(rowOf(list, "Ann"), ">検証済み</span>"));
    QVERIFY(contains(rowOf(list, "Ben"), ">検証済み（出題）</span>"));
    QVERIFY(!rowOf(list, "Cy").empty());
    QVERIFY(!contains(rowOf(list, "Cy"), "検証済み"));

    const std::string ann = f.get(playerAddress("Ann", 4)).body;
    QVERIFY(contains(ann, ">検証済み</span></td>")); // in the registration's row
    QVERIFY(!contains(f.get(playerAddress("Cy", 4)).body, "検証済み"));

    // The entries of the list and of a name's neighbours alike; whole milliseconds.
    for (const std::string target :
         {"/api/v1/ranking?mode=4&period=all", "/api/v1/ranking/around?mode=4&name=Ben"}) {
        QStringList seen;
        for (const QJsonValue& v : entries(f, target)) {
            const QJsonObject e = v.toObject();
            const QJsonValue ms = e.value(QStringLiteral("interference_ms"));
            seen << QStringLiteral("%1 %2 %3")
                        .arg(e.value(QStringLiteral("name")).toString())
                        .arg(e.value(QStringLiteral("verified")).toBool() ? "true" : "false")
                        .arg(ms.isNull() ? QStringLiteral("null")
                                         : QString::number(ms.toInteger()));
        }
        QCOMPARE(seen, (QStringList{"Ann true 84", "Ben true null", "Cy false null"}));
    }
}

// The registration's answer: for a verified game, its mark, its interference and where that
// stands; for another, that it is not verified and why that may be, with its ranks as before.
void TestServerVerified::answerPage() {
    SiteFixture f;
    const Game ann{"Ann", 50, Verification::Answers, 84.4}, ben{"Ben", 45, Verification::Dealt},
        cy{"Cy", 40};
    put(*f.store, {ann, ben, cy});

    const HttpResponse verified = f.get(again(ann));
    QCOMPARE(verified.status, 200);
    QVERIFY(contains(verified.body, ">検証済み</span>"));
    QVERIFY(contains(verified.body, "文字と色の干渉 <strong>84 ms</strong>"));
    QVERIFY(contains(verified.body, "全期間の検証済みの 1人の中で <strong>上位 100%</strong>"));
    QVERIFY(contains(verified.body, "<table class=\"ranks\">"));
    QVERIFY(!contains(verified.body, "検証されていません"));

    // Dealt, and too few answers for an interference.
    const std::string dealt = f.get(again(ben)).body;
    QVERIFY(contains(dealt, ">検証済み（出題）</span>"));
    QVERIFY(contains(dealt, "問題がサイトの配ったとおりで"));
    QVERIFY(contains(dealt, "文字と色の干渉は求めていません"));
    QVERIFY(!contains(dealt, " ms</strong>"));

    const std::string plain = f.get(again(cy)).body;
    QVERIFY(contains(plain, "この記録は検証されていません。古い版のゲームで遊んだか"));
    QVERIFY(contains(plain, "サイトにつながらなかった"));
    QVERIFY(!contains(plain, "この記録は、ゲームが送った回答"));
    QVERIFY(contains(plain, "<table class=\"ranks\">"));
    QVERIFY(contains(plain, "3 位"));
}

// Among the verified games on the all-time board: those with an interference as small or
// smaller, the game counted once in its name's place; the counts follow the board's rows as
// registrations come, are hidden and shown again.
void TestServerVerified::interferenceShare() {
    SiteFixture f;
    const Game lesser{"Eve", 10, Verification::Answers, 10.0, 1};
    put(*f.store, {{"Ann", 60, Verification::Answers, 20.0},
                   {"Ben", 55, Verification::Answers, 50.0},
                   {"Cy", 50, Verification::Dealt, 50.4},
                   {"Dan", 45, Verification::Answers, 90.0},
                   {"Eve", 40, Verification::Answers, 30.0},
                   lesser,
                   {"Fay", 35},
                   {"Gus", 30, Verification::Answers}});
    QCOMPARE(interferenceCountsAmiss(f.db), 0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT SUM(games) FROM board_interference")), 5);

    // 20, 30, 50 and 50 of 20, 30, 50, 50 and 90: a tie counts as at or below.
    QVERIFY(contains(f.get(again({"Ben", 55, Verification::Answers, 50.0})).body,
                     "検証済みの 5人の中で <strong>上位 80%</strong>"));
    QVERIFY(contains(f.get(again({"Dan", 45, Verification::Answers, 90.0})).body,
                     "検証済みの 5人の中で <strong>上位 100%</strong>"));
    // Eve's lesser game is not her row: it stands in her row's place.
    QVERIFY(contains(f.get(again(lesser)).body, "検証済みの 5人の中で <strong>上位 20%</strong>"));

    // Ann's row hidden, then shown: the counts follow.
    const std::int64_t annId = f.scalar(QStringLiteral("SELECT id FROM registration WHERE "
                                                       "name = 'Ann'"));
    const ModerationActor actor{"host", "test", kMonday};
    f.session->moderation().hide({annId}, actor);
    QCOMPARE(interferenceCountsAmiss(f.db), 0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT SUM(games) FROM board_interference")), 4);
    QVERIFY(contains(f.get(again({"Ben", 55, Verification::Answers, 50.0})).body,
                     "検証済みの 4人の中で <strong>上位 75%</strong>"));
    f.session->moderation().unhide({annId}, actor);
    QCOMPARE(interferenceCountsAmiss(f.db), 0);

    // A better game of Dan's, unverified, takes his row: his verified one leaves the counts.
    put(*f.store, {{"Dan", 70, Verification::None, std::nullopt, 2}});
    QCOMPARE(interferenceCountsAmiss(f.db), 0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT SUM(games) FROM board_interference")), 4);
}

// With --boards verified, the boards, ranks and standings count verified games only; the others
// stay stored and on their names' pages, marked as they are.
void TestServerVerified::verifiedBoards() {
    SiteFixture f(StoreLimits{.boards = BoardPolicy::Verified});
    const Game bob{"Bob", 95};
    put(*f.store, {{"Ann", 90},
                   {"Ann", 70, Verification::Answers, 40.0, 1},
                   bob,
                   {"Cy", 60, Verification::Dealt, 80.0}});
    for (const Period period : {Period::All, Period::Week, Period::Today})
        QCOMPARE(board(*f.store, period), (QStringList{"1 Ann 70", "2 Cy 60"}));
    QCOMPARE(f.scoreCountsAmiss(), 0);
    QCOMPARE(entries(f, "/api/v1/ranking/around?mode=4&name=Bob").size(), 0);

    // Bob's page keeps his game, unmarked, and says he is on no board.
    const HttpResponse page = f.get(playerAddress("Bob", 4));
    QCOMPARE(page.status, 200);
    QVERIFY(contains(page.body, "<td class=\"num score\">95</td>"));
    QVERIFY(!contains(page.body, "検証済み"));
    QVERIFY(contains(page.body, "この期間の登録はありません"));

    // The answer to Bob's registration: no ranks, and why.
    const std::string answer = f.get(again(bob)).body;
    QVERIFY(contains(answer, "この記録は検証されていません"));
    QVERIFY(contains(answer, "検証済みの記録だけを順位に数えます"));
    QVERIFY(!contains(answer, "<table class=\"ranks\">"));
    QVERIFY(!contains(answer, "上位"));
    // A verified game's ranks are among the verified ones.
    QVERIFY(contains(f.get(again({"Cy", 60, Verification::Dealt, 80.0})).body, "2 位"));

    // A new registration that is not verified is stored, and stays off the boards.
    QCOMPARE(f.get(registrationTarget(record(99, 60, 1), "4", "Dan", "")).status, 200);
    QCOMPARE(f.rows(QStringLiteral("registration")), 5);
    QCOMPARE(board(*f.store), (QStringList{"1 Ann 70", "2 Cy 60"}));

    // Hiding Ann's verified game leaves her unverified one off the board too.
    const std::int64_t annVerified =
        f.scalar(QStringLiteral("SELECT id FROM registration WHERE name = 'Ann' AND verified > 0"));
    f.session->moderation().hide({annVerified}, {"host", "test", kMonday});
    QCOMPARE(board(*f.store), (QStringList{"1 Cy 60"}));
    QCOMPARE(f.scoreCountsAmiss(), 0);
}

// A database whose boards were built under the other policy is built again as the store opens,
// on every board of every day; the policy stays with the database, which the host's commands
// (that give none) follow.
void TestServerVerified::policyChangeRebuilds() {
    TestDatabase db;
    const auto open = [&db](std::optional<BoardPolicy> policy) {
        return std::make_unique<Store>(db.location(), StoreLimits{.boards = policy});
    };
    {
        auto store = open(BoardPolicy::All);
        put(*store, {{"Ann", 90}, {"Ann", 70, Verification::Answers, 40.0, 1}, {"Bob", 95}},
            kMonday - 7 * kDay);
        put(*store,
            {{"Cy", 60, Verification::Dealt, 80.0}, {"Ann", 99, Verification::None, {}, 2}});
        QCOMPARE(board(*store), (QStringList{"1 Ann 99", "2 Bob 95", "3 Cy 60"}));
    }
    const QStringList lastWeekVerified{"1 Ann 70"}, allVerified{"1 Ann 70", "2 Cy 60"};
    {
        auto store = open(BoardPolicy::Verified);
        QCOMPARE(board(*store), allVerified);
        QCOMPARE(board(*store, Period::Week, kMonday - 7 * kDay), lastWeekVerified);
        QCOMPARE(board(*store, Period::Today), (QStringList{"1 Cy 60"}));
    }
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM store_setting WHERE name = 'boards' "
                                      "AND value = 'verified'")),
             1);
    {
        // The host's commands give no policy: the one that built the boards.
        Store store(db.location());
        QCOMPARE(store.boardPolicy(), BoardPolicy::Verified);
        QCOMPARE(board(store), allVerified);
    }
    {
        auto store = open(BoardPolicy::All);
        QCOMPARE(board(*store), (QStringList{"1 Ann 99", "2 Bob 95", "3 Cy 60"}));
        QCOMPARE(board(*store, Period::Week, kMonday - 7 * kDay),
                 (QStringList{"1 Bob 95", "2 Ann 90"}));
    }
    QCOMPARE(Store(db.location()).boardPolicy(), BoardPolicy::All);
    QCOMPARE(interferenceCountsAmiss(db), 0);
}

// list --verified and --unverified filter; --flagged lists the verified games whose answers
// a flag marks, with the flags and their figures.
void TestServerVerified::adminListsAndFlags() {
    TestDatabase db;
    {
        Store store(db.location());
        put(store, {{"Ann", 50, Verification::Answers, 84.4, 0, keptAnswers(playedGame())},
                    {"Ben", 45, Verification::Dealt, 120.0, 0, keptAnswers(playedGame(30))},
                    {"Cy", 40}});
    }
    const auto names = [&db](const QStringList& options) {
        const Run run = admin(db.location(), QStringList{QStringLiteral("list")} + options);
        QStringList out;
        QStringList rows = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (run.exitCode != 0 || rows.isEmpty())
            return QStringList{run.err};
        rows.removeFirst();
        for (const QString& row : rows) {
            const QStringList columns = row.split(QLatin1Char('\t'));
            out << (columns.mid(3, 1) + columns.mid(9)).join(QLatin1Char('|'));
        }
        return out;
    };
    QCOMPARE(names({}), (QStringList{"Cy|-", "Ben|dealt 120 ms", "Ann|verified 84 ms"}));
    QCOMPARE(names({QStringLiteral("--verified")}),
             (QStringList{"Ben|dealt 120 ms", "Ann|verified 84 ms"}));
    QCOMPARE(names({QStringLiteral("--unverified")}), (QStringList{"Cy|-"}));
    QCOMPARE(names({QStringLiteral("--flagged")}),
             (QStringList{"Ben|dealt 120 ms|anticipations 33% (30 of 90 answers under 100 ms)"}));
    QCOMPARE(names({QStringLiteral("--flagged"), QStringLiteral("--name"), QStringLiteral("Ann")}),
             QStringList{});
}

QTEST_GUILESS_MAIN(TestServerVerified)
#include "tst_serververified.moc"
