// SPDX-License-Identifier: MIT
// Games the site verifies from their answers: the tickets it deals, the answers a game sends
// before its registration, replayed and kept waiting in memory, and the registration that finds
// them stored as verified. The site inside this process on a clock the test drives, on the
// suite's database engine; then the program itself over HTTP on a free loopback port.

#include "HttpTestClient.h"
#include "ScriptedGame.h"
#include "ServerTestSupport.h"
#include "StartedProcess.h"
#include "base/GameUpload.h"
#include "base/Interference.h"
#include "base/QuestionDraws.h"
#include "server/site/Metrics.h"
#include "server/site/PendingGames.h"
#include "server/site/Routes.h"
#include "server/site/Tickets.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <optional>

namespace {

constexpr const char* kUploadType = "application/octet-stream";

// A one-minute game of 90 answers at a steady pace, one in ten wrong, a third of them with word
// and colour alike; its questions those that `seed` deals, when given.
GameScript gameScript(int mode, std::optional<std::uint32_t> seed = std::nullopt) {
    GameScript script;
    script.gameKind = mode;
    QuestionDraws draws(seed.value_or(0));
    for (int i = 0; i < 90; ++i) {
        int word = i % mode, colour = (i % 3 == 0) ? word : (word + 1) % mode;
        if (seed) {
            const Question q = draws.next(mode);
            word = q.word;
            colour = q.colour;
        }
        script.answers.push_back({double(480 + (i * 37) % 300), i % 10 != 7, word, colour});
    }
    return script;
}

// A game played, its record as registered (at `playedAt` on the player's clock) and its upload.
struct PlayedGame {
    GameResult result;
    std::string record;
    GameUpload upload;

    PlayedGame(const GameScript& script, QTime playedAt, std::string ticket = {})
        : result(playScriptedGame(script)), record(scriptedRecord(result, playedAt)),
          upload(uploadOf(result, record, std::move(ticket))) {}
    QByteArray bytes() const { return encodeUpload(upload); }
    std::string registration(const std::string& name) const {
        return registrationTarget(record, std::to_string(upload.mode), name, "");
    }
};

QJsonObject jsonOf(const std::string& body) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

// The value of one series in the metrics' text, or -1 when it is not there.
double sample(const std::string& text, const std::string& series) {
    const std::string line = "\n" + series + " ";
    const std::size_t at = ("\n" + text).find(line);
    return at == std::string::npos ? -1 : std::stod(text.substr(at + line.size() - 1));
}

// A site on a fresh database whose metrics the test reads.
struct VerifyFixture {
    ServerMetrics metrics;
    SiteFixture f;

    explicit VerifyFixture(StoreLimits quota = {}) : f(quota, &metrics) {}

    HttpResponse post(std::string_view path, const QByteArray& body = {},
                      const std::string& type = kUploadType, Site* site = nullptr) {
        HttpRequest request{"POST", std::string(path), "192.0.2.1", {}, {}};
        request.contentType = type;
        request.body = body.toStdString();
        return (site ? site : f.site.get())->handle(request, f.session.get());
    }
    // A ticket's seed and token.
    std::pair<std::uint32_t, std::string> ticket(Site* site = nullptr) {
        const HttpResponse r = post(kTicketsPath, {}, {}, site);
        const QJsonObject o = jsonOf(r.body);
        if (r.status != 200 || o.value(QStringLiteral("expires_in")).toInt() != 3600)
            qWarning("no ticket: %d %s", r.status, r.body.c_str());
        return {std::uint32_t(o.value(QStringLiteral("seed")).toInteger()),
                o.value(QStringLiteral("token")).toString().toStdString()};
    }
    HttpResponse upload(const PlayedGame& game) { return post(kGamesPath, game.bytes()); }
    // What a registration was stored with: verified, interference_ms, answers.
    QVariantList stored(const std::string& name) const {
        return f.db.firstRow(
            QStringLiteral("SELECT verified, interference_ms, answers FROM registration WHERE "
                           "name = '%1'")
                .arg(QString::fromStdString(name)));
    }
    double metric(const std::string& series) const { return sample(metrics.text(), series); }
};

// The refusal an upload got: its status and reason.
QString refusal(const HttpResponse& r) {
    return QString::number(r.status) + ' ' +
           jsonOf(r.body).value(QStringLiteral("reason")).toString();
}

// The tamperings of a game's upload that the site must refuse.
enum class Change : std::uint8_t {
    Interval,
    Key,
    GreenInMode3,
    TooMany,
    OtherRecord,
    Truncated,
    Mark,
    RecordSpeed,
    RecordUnreadable,
    ContentType,
    // With a ticket.
    OtherSeed,
    Early,
    Expired,
    ForgedToken,
    TokenOfAnotherProcess,
    TokenUsed,
};

} // namespace

Q_DECLARE_METATYPE(Change)

class TestServerVerify : public QObject {
    Q_OBJECT

private slots:
    void verifiedRegistration_data();
    void verifiedRegistration();
    void refusedUpload_data();
    void refusedUpload();
    void sameRecordTwice();
    void refusedRegistrationKeepsTheGame();
    void waitingGamesBounded();
    void ticketsRedeemedOnce();
    void overHttp();
};

void TestServerVerify::verifiedRegistration_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("uploaded");
    QTest::addColumn<bool>("dealt");
    QTest::addColumn<int>("waitSeconds"); // from the upload to the registration
    QTest::addColumn<int>("verified");
    QTest::newRow("answers") << 4 << true << false << 5 << 1;
    QTest::newRow("answers, mode 3") << 3 << true << false << 5 << 1;
    QTest::newRow("dealt") << 4 << true << true << 5 << 2;
    QTest::newRow("dealt, mode 3") << 3 << true << true << 5 << 2;
    QTest::newRow("registered 9 minutes on") << 4 << true << true << 540 << 2;
    QTest::newRow("registered 11 minutes on") << 4 << true << false << 660 << 0;
    QTest::newRow("no upload") << 4 << false << false << 5 << 0;
}

void TestServerVerify::verifiedRegistration() {
    QFETCH(int, mode);
    QFETCH(bool, uploaded);
    QFETCH(bool, dealt);
    QFETCH(int, waitSeconds);
    QFETCH(int, verified);
    VerifyFixture v;
    std::optional<std::pair<std::uint32_t, std::string>> ticket;
    if (dealt) {
        ticket = v.ticket();
        v.f.now += 61; // the game's minute
    }
    const PlayedGame game(gameScript(mode, ticket ? std::optional(ticket->first) : std::nullopt),
                          QTime(12, 0, 0), ticket ? ticket->second : std::string());
    if (uploaded) {
        const HttpResponse r = v.upload(game);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.contentType, std::string("application/json"));
        QCOMPARE(jsonOf(r.body), (QJsonObject{{QStringLiteral("accepted"), true},
                                              {QStringLiteral("expires_in"), 600}}));
    }
    v.f.now += waitSeconds;
    QCOMPARE(v.f.get(game.registration("Taro")).status, 200);

    const QVariantList row = v.stored("Taro");
    QCOMPARE(row.size(), 3);
    QCOMPARE(row[0].toInt(), verified);
    if (verified) {
        const auto interference = interferenceMs(game.result.answers);
        QVERIFY(interference);
        QCOMPARE(row[1].toDouble(), *interference);
        QCOMPARE(qUncompress(row[2].toByteArray()), game.bytes());
    } else {
        QVERIFY(row[1].isNull());
        QVERIFY(row[2].isNull());
    }
    if (uploaded)
        QCOMPARE(v.metric(std::string("zanmira_uploads_accepted_total{kind=\"") +
                          (dealt ? "dealt" : "answers") + "\"}"),
                 1.0);
}

void TestServerVerify::refusedUpload_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("one interval shorter") << Change::Interval << "400 score";
    QTest::newRow("one key flipped") << Change::Key << "400 counts";
    QTest::newRow("green in mode 3") << Change::GreenInMode3 << "400 question";
    QTest::newRow("601 answers") << Change::TooMany << "400 count";
    QTest::newRow("another game's record") << Change::OtherRecord << "400 counts";
    QTest::newRow("cut short") << Change::Truncated << "400 truncated";
    QTest::newRow("not an upload") << Change::Mark << "400 mark";
    QTest::newRow("record no game sends") << Change::RecordSpeed << "400 record_speed";
    QTest::newRow("record that does not decode")
        << Change::RecordUnreadable << "400 record_unreadable";
    QTest::newRow("sent as text") << Change::ContentType << "415 content_type";
    QTest::newRow("questions of another seed") << Change::OtherSeed << "400 seed";
    QTest::newRow("ticket 30 s old") << Change::Early << "400 ticket_early";
    QTest::newRow("ticket over an hour old") << Change::Expired << "400 ticket_expired";
    QTest::newRow("ticket forged") << Change::ForgedToken << "400 ticket_signature";
    QTest::newRow("ticket of another process")
        << Change::TokenOfAnotherProcess << "400 ticket_signature";
    QTest::newRow("ticket used before") << Change::TokenUsed << "400 ticket_used";
}

void TestServerVerify::refusedUpload() {
    QFETCH(Change, change);
    QFETCH(QString, refusal);
    VerifyFixture v;
    const bool dealt = change >= Change::OtherSeed;
    const int mode = change == Change::GreenInMode3 ? 3 : 4;
    std::pair<std::uint32_t, std::string> ticket;
    if (dealt) {
        std::optional<Site> other;
        if (change == Change::TokenOfAnotherProcess)
            other.emplace(*v.f.store);
        ticket = v.ticket(other ? &*other : nullptr);
    }
    v.f.now += change == Change::Early ? 30 : change == Change::Expired ? 3601 : 61;
    const std::uint32_t seed = change == Change::OtherSeed ? ticket.first + 1 : ticket.first;
    PlayedGame game(gameScript(mode, dealt ? std::optional(seed) : std::nullopt), QTime(12, 0, 0),
                    ticket.second);

    GameUpload upload = game.upload;
    QByteArray bytes;
    UploadedAnswer& a = upload.answers[10];
    switch (change) {
    case Change::Interval:
        a.intervalNs = 100'000'000;
        break;
    case Change::Key:
        a.key = a.key == AnswerKey::Enter ? AnswerKey::Space : AnswerKey::Enter;
        break;
    case Change::GreenInMode3:
        a.colour = 3;
        break;
    case Change::TooMany:
        upload.answers.resize(kMaxUploadAnswers + 1, upload.answers.back());
        break;
    case Change::OtherRecord: {
        GameScript other;
        other.answers.assign(40, {700, true, 0, 0});
        upload.record = scriptedRecord(playScriptedGame(other));
        break;
    }
    case Change::Truncated:
        bytes = encodeUpload(upload).chopped(1);
        break;
    case Change::Mark:
        bytes = QByteArray("GIF89a") + encodeUpload(upload);
        break;
    case Change::RecordSpeed:
        upload.record =
            record(int(game.result.score), game.result.success, game.result.failer, QTime(12, 0, 0),
                   speedLabel(game.result.success + game.result.failer + 20));
        break;
    case Change::RecordUnreadable:
        upload.record = "12/34/56";
        break;
    case Change::ForgedToken:
        upload.ticket[5] = upload.ticket[5] == 'A' ? 'B' : 'A';
        break;
    case Change::TokenUsed: {
        // The same answers played an hour before, with the same ticket, came first.
        const PlayedGame first(gameScript(4, seed), QTime(11, 0, 0), ticket.second);
        QCOMPARE(v.upload(first).status, 200);
        QCOMPARE(v.f.get(first.registration("Hana")).status, 200);
        QCOMPARE(v.stored("Hana").value(0).toInt(), 2);
        break;
    }
    default:
        break;
    }
    if (bytes.isEmpty())
        bytes = encodeUpload(upload);
    const HttpResponse r =
        v.post(kGamesPath, bytes, change == Change::ContentType ? "text/plain" : kUploadType);
    QCOMPARE(::refusal(r), refusal);
    QVERIFY(!jsonOf(r.body).value(QStringLiteral("error")).toString().isEmpty());
    const std::string reason = refusal.section(' ', 1).toStdString();
    QCOMPARE(v.metric("zanmira_uploads_refused_total{reason=\"" + reason + "\"}"), 1.0);

    // Nothing was kept: the game's registration is stored as any other.
    QCOMPARE(v.f.get(game.registration("Taro")).status, 200);
    QCOMPARE(v.stored("Taro").value(0).toInt(), 0);
    QVERIFY(v.stored("Taro").value(2).isNull());
}

void TestServerVerify::sameRecordTwice() {
    VerifyFixture v;
    const auto [seed, token] = v.ticket();
    v.f.now += 61;
    const PlayedGame game(gameScript(4, seed), QTime(12, 0, 0), token);
    // Sent again, as a game that lost the answer would: the same answers, the ticket taken once.
    QCOMPARE(v.upload(game).status, 200);
    QCOMPARE(v.upload(game).status, 200);
    // Other answers that give the same record: the first holds.
    GameUpload other = game.upload;
    other.ticket.clear();
    other.answers.back().intervalNs += 1;
    QCOMPARE(refusal(v.post(kGamesPath, encodeUpload(other))), QStringLiteral("400 occupied"));
    QCOMPARE(v.f.get(game.registration("Taro")).status, 200);
    QCOMPARE(v.stored("Taro").value(0).toInt(), 2);
    QCOMPARE(qUncompress(v.stored("Taro").value(2).toByteArray()), game.bytes());
    // Taken by its registration, whose name holds the record now: another name's registration
    // of it is refused and stores nothing.
    QCOMPARE(v.f.get(game.registration("Jiro")).status, 409);
    QVERIFY(v.stored("Jiro").isEmpty());
    QCOMPARE(v.metric("zanmira_uploads_accepted_total{kind=\"dealt\"}"), 2.0);
}

void TestServerVerify::refusedRegistrationKeepsTheGame() {
    // One registration a minute per address: the first takes it.
    VerifyFixture v(StoreLimits{1, 1000});
    QCOMPARE(v.f.get(registrationTarget(record(50, 60, 0), "4", "Hana", "")).status, 200);
    const PlayedGame game(gameScript(4), QTime(12, 0, 0));
    QCOMPARE(v.upload(game).status, 200);
    QCOMPARE(v.f.get(game.registration("Taro")).status, 429);
    QCOMPARE(v.f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM registration")), 1);
    v.f.now += 61;
    QCOMPARE(v.f.get(game.registration("Taro")).status, 200);
    QCOMPARE(v.stored("Taro").value(0).toInt(), 1);
}

void TestServerVerify::waitingGamesBounded() {
    const auto game = [](std::int64_t at, qsizetype bytes = 100) {
        WaitingGame g;
        g.answers = QByteArray(bytes, 'a');
        g.arrivedMs = at;
        return g;
    };
    // By number: the oldest goes first.
    PendingGames pending;
    for (std::size_t i = 0; i <= PendingGames::kMaxGames; ++i)
        QCOMPARE(pending.add(4, "R" + std::to_string(i), game(std::int64_t(i))),
                 PendingGames::Added::Waiting);
    QCOMPARE(pending.size(), PendingGames::kMaxGames);
    QVERIFY(!pending.take(4, "R0", 20'000));
    QVERIFY(pending.take(4, "R1", 20'000));
    QVERIFY(!pending.take(4, "R1", 20'000)); // taken once
    QVERIFY(!pending.take(3, "R2", 20'000)); // another mode's record
    // By time: ten minutes, then gone.
    QVERIFY(pending.take(4, "R2", 2 + PendingGames::kWaitMs));
    QVERIFY(!pending.take(4, "R3", 4 + PendingGames::kWaitMs));
    QCOMPARE(pending.size(), PendingGames::kMaxGames - 3);

    // By bytes.
    PendingGames big;
    const qsizetype megabyte = 1 << 20;
    for (int i = 0; i < 40; ++i)
        big.add(4, "R" + std::to_string(i), game(i, megabyte));
    QVERIFY(big.bytes() <= PendingGames::kMaxBytes);
    QCOMPARE(big.size(), 31u); // 32 MiB hold 31 games of a mebibyte and their records
    QVERIFY(big.take(4, "R39", 40));
    QVERIFY(!big.take(4, "R0", 40));
}

void TestServerVerify::ticketsRedeemedOnce() {
    Tickets tickets;
    const Ticket first = tickets.issue(0);
    QCOMPARE(first.token.size(), Tickets::kTokenLength);
    QCOMPARE(tickets.seedOf(first.token), std::optional(first.seed));
    QCOMPARE(tickets.redeem(first.token, kTicketOpensMs - 1), TicketProblem::Early);
    QCOMPARE(tickets.redeem(first.token, kTicketOpensMs), TicketProblem::None);
    QCOMPARE(tickets.redeem(first.token, kTicketOpensMs), TicketProblem::Used);
    QCOMPARE(tickets.redeem(first.token, kTicketLifeMs), TicketProblem::Used);
    QCOMPARE(tickets.redeem(first.token, kTicketLifeMs + 1), TicketProblem::Expired);
    QCOMPARE(Tickets().redeem(first.token, kTicketOpensMs), TicketProblem::Signature);

    // When as many are kept as the bound allows, the oldest are forgotten and what was issued
    // until then counts as expired: no token is taken twice.
    const Ticket old = tickets.issue(1), unused = tickets.issue(1);
    QCOMPARE(tickets.redeem(old.token, kTicketOpensMs + 1), TicketProblem::None);
    for (std::size_t i = 1; i < Tickets::kMaxRedeemed; ++i)
        QCOMPARE(tickets.redeem(tickets.issue(2).token, kTicketOpensMs + 2), TicketProblem::None);
    QCOMPARE(tickets.redeemed(), Tickets::kMaxRedeemed);
    QCOMPARE(tickets.redeem(tickets.issue(3).token, kTicketOpensMs + 3), TicketProblem::None);
    QCOMPARE(tickets.redeemed(), Tickets::kMaxRedeemed);
    QCOMPARE(tickets.redeem(old.token, kTicketOpensMs + 3), TicketProblem::Expired);
    QCOMPARE(tickets.redeem(unused.token, kTicketOpensMs + 3), TicketProblem::Expired);
    // Once they expire, their records go.
    QCOMPARE(tickets.redeem(tickets.issue(kTicketLifeMs + 10).token, kTicketLifeMs * 2),
             TicketProblem::None);
    QCOMPARE(tickets.redeemed(), 1u);
}

void TestServerVerify::overHttp() {
    TestDatabase db;
    StartedProcess server(
        QStringLiteral(ZANMIRA_RANKING_PROGRAM),
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"),
         db.location(), QStringLiteral("--threads"), QStringLiteral("2"),
         QStringLiteral("--upload-limit-per-minute"), QStringLiteral("3"),
         QStringLiteral("--ticket-limit-per-minute"), QStringLiteral("2")},
        QStringLiteral("serving http://127\\.0\\.0\\.1:(\\d+)/ from "), QProcess::StandardError);
    QVERIFY(server.port() > 0);
    HttpTestClient c(server.port());

    // A ticket: POSTed; then the limit per address.
    QCOMPARE(c.get(std::string(kTicketsPath)).status, 405);
    const ClientResponse ticket = c.request("POST", std::string(kTicketsPath));
    QCOMPARE(ticket.status, 200);
    QCOMPARE(jsonOf(ticket.body).value(QStringLiteral("token")).toString().size(),
             qsizetype(Tickets::kTokenLength));
    QCOMPARE(c.request("POST", std::string(kTicketsPath)).status, 200);
    const ClientResponse tooMany = c.request("POST", std::string(kTicketsPath));
    QCOMPARE(tooMany.status, 429);
    QVERIFY(std::stoi(tooMany.header("Retry-After")) >= 1);

    // An honest game's answers, then its registration: stored as verified.
    const PlayedGame game(gameScript(4), QTime(12, 0, 0));
    const std::string bytes = game.bytes().toStdString();
    QCOMPARE(c.request("POST", std::string(kGamesPath), bytes, kUploadType).status, 200);
    QCOMPARE(c.get(game.registration("Taro")).status, 200);
    QCOMPARE(db.scalar(QStringLiteral("SELECT verified FROM registration WHERE name = 'Taro'")), 1);

    // A body longer than any upload is refused once its length is known, before it is sent;
    // a client that asks leave to send one is given it.
    boost::asio::io_context io;
    const auto raw = [&](const std::string& head, const std::string& body = {}) {
        boost::asio::ip::tcp::socket socket(io);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"),
                        static_cast<unsigned short>(server.port())});
        boost::asio::write(socket, boost::asio::buffer(head));
        std::string got;
        boost::system::error_code ec;
        boost::asio::read_until(socket, boost::asio::dynamic_buffer(got), "\r\n\r\n", ec);
        if (!body.empty()) {
            boost::asio::write(socket, boost::asio::buffer(body));
            boost::asio::read(socket, boost::asio::dynamic_buffer(got), ec);
        }
        return got;
    };
    const std::string post =
        "POST " + std::string(kGamesPath) +
        " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + kUploadType + "\r\n";
    QVERIFY(raw(post + "Content-Length: " + std::to_string(kMaxUploadBytes + 1) + "\r\n\r\n")
                .starts_with("HTTP/1.1 413 "));
    const PlayedGame other(gameScript(4), QTime(12, 0, 1));
    const std::string continued = raw(post + "Expect: 100-continue\r\nContent-Length: " +
                                          std::to_string(other.bytes().size()) + "\r\n\r\n",
                                      other.bytes().toStdString());
    QVERIFY2(continued.starts_with("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 "),
             continued.c_str());
    QCOMPARE(c.request("POST", std::string(kGamesPath), std::string(kMaxUploadBytes + 1, 'x'),
                       kUploadType)
                 .status,
             413);

    // Uploads have a limit per address of their own, refused ones counted: three a minute. (Those
    // the HTTP layer refused for their size never reached it.)
    QCOMPARE(c.request("POST", std::string(kGamesPath), "ZMRA", kUploadType).status, 400);
    const ClientResponse limited = c.request("POST", std::string(kGamesPath), bytes, kUploadType);
    QCOMPARE(limited.status, 429);
    QVERIFY(!limited.header("Retry-After").empty());
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM registration")), 1);
}

QTEST_GUILESS_MAIN(TestServerVerify)
#include "tst_serververify.moc"
