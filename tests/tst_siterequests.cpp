// SPDX-License-Identifier: MIT
// The game's own requests to the ranking site, against the real zanmira-ranking on a loopback
// port named by the host setting: a ticket kept while idle whose seed the next one-minute game's
// questions follow, a played game's answers sent before its registration and the game stored
// verified, the registration handed to the browser all the same when the site is not there,
// never answers or refuses, and nothing asked at all with verify=false.

#include "ConfigFolders.h"
#include "DialogViews.h"
#include "GameWindowView.h"
#include "StartedProcess.h"
#include "TestSupport.h"
#include "base/QuestionDraws.h"
#include "base/RankingRecord.h"
#include "online/SiteRequests.h"
#include "online/TicketKeeper.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace {

// A loopback port that nobody listened on when asked.
int portNobodyListensOn() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return -1;
    return server.serverPort();
}

// A site that takes every connection and never answers, counting them.
class SilentSite {
public:
    SilentSite() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections;
                socket->setParent(&server_);
            }
        });
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    int connections = 0;

private:
    QTcpServer server_;
};

struct Fetched {
    int status = 0;
    QByteArray body;
};

// What the site answers a GET of the address, as a browser would ask it.
Fetched fetch(const QString& address) {
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(address))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(10000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

QByteArray hostFile(const QString& host, const char* more = "") {
    return "[ranking]\nhost=" + host.toLatin1() + '\n' + more;
}

} // namespace

class TestSiteRequests : public QObject {
    Q_OBJECT

    QTemporaryDir serverDir_;
    std::unique_ptr<StartedProcess> server_;
    std::unique_ptr<ConfigFolders> config_;
    std::unique_ptr<ScopedFormServices> services_;
    std::unique_ptr<ProgramFolder> folder_;
    FakeClock clock_;
    QStringList opened_;
    std::unique_ptr<TGameForm> form_;
    std::unique_ptr<GameWindowView> view_;
    GameWindowView& game() const { return *view_; }

    QString siteHost() const { return QStringLiteral("127.0.0.1:%1").arg(server_->port()); }

    // The game's window, pointed by the player's settings file at the host, shown and idle;
    // `adjust` changes its requests before it asks anything.
    void openWindow(const QByteArray& settings,
                    const std::function<void(SiteRequests&)>& adjust = {}) {
        config_->write(0, settings);
        form_ = std::make_unique<TGameForm>(nullptr);
        view_ = std::make_unique<GameWindowView>(form_.get());
        if (adjust) {
            SiteRequests requests = game().probe.siteRequests();
            adjust(requests);
            game().probe.setSiteRequests(requests);
        }
        form_->show();
        QApplication::setActiveWindow(form_.get());
    }

    // Registration as the player does it: the record button of the results dialog, a name, the
    // send button.
    void registerAs(const QString& name) {
        formServices().modal = [name](TForm& form) {
            if (auto* results = qobject_cast<TScoreForm*>(&form)) {
                QApplication::setActiveWindow(results);
                QTest::keyClick(results, Qt::Key_R, Qt::ControlModifier);
                return;
            }
            auto* dialog = qobject_cast<TRecordForm*>(&form);
            QVERIFY(dialog);
            const RecordFormView d(dialog);
            d.editName->setText(name);
            QTest::mouseClick(d.sendButton, Qt::LeftButton);
        };
    }

    // A one-minute game of 4 words played to its end: an answer every half second, one in
    // eight wrong, the clock ticking in between. The results dialog opens on the last tick.
    void playOneMinute() {
        game().probe.chooseGameTime(1);
        game().probe.startGame();
        for (int tick = 0; tick < 240; ++tick) {
            clock_.advanceMs(125);
            if (tick % 2 == 1) {
                const bool right = tick % 16 != 7;
                const bool agree = game().probe.model().question().congruent();
                game().probe.answer(right == agree ? AnswerKey::Enter : AnswerKey::Space);
            }
            clock_.advanceMs(125);
            game().probe.tickGameClock();
        }
    }

    // What the site stored of the name's registration: "none", "answers" (verified from its
    // answers) or "dealt" (its questions also followed a seed the site dealt).
    QString verificationOf(const QString& name) const {
        const QString connection = QStringLiteral("site");
        QString verified = QStringLiteral("not stored");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(serverDir_.filePath(QStringLiteral("site.sqlite")));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QSqlQuery query(db.open() ? db : QSqlDatabase());
            query.prepare(QStringLiteral("SELECT verified FROM registration WHERE name = ?"));
            query.addBindValue(name);
            if (query.exec() && query.next()) {
                static const QStringList kinds = {QStringLiteral("none"), QStringLiteral("answers"),
                                                  QStringLiteral("dealt")};
                verified = kinds.value(query.value(0).toInt(), QStringLiteral("?"));
            }
        }
        QSqlDatabase::removeDatabase(connection);
        return verified;
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playedGameIsStoredVerified_data();
    void playedGameIsStoredVerified();
    void halfSpentTicketIsNotTaken();
    void registrationGoesOnWithoutTheSite_data();
    void registrationGoesOnWithoutTheSite();
    void verifyFalseAsksNothing_data();
    void verifyFalseAsksNothing();
};

void TestSiteRequests::initTestCase() {
    server_ = std::make_unique<StartedProcess>(
        QStringLiteral(ZANMIRA_RANKING_PROGRAM),
        QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                    QStringLiteral("--db"), serverDir_.filePath(QStringLiteral("site.sqlite"))},
        QStringLiteral("serving http://127\\.0\\.0\\.1:(\\d+)/ from "), QProcess::StandardError);
    QVERIFY(server_->port() > 0);
}

void TestSiteRequests::init() {
    config_ = std::make_unique<ConfigFolders>();
    QCoreApplication::setOrganizationName(kOrganization);
    QCoreApplication::setApplicationName(kApplication);
    services_ = std::make_unique<ScopedFormServices>();
    folder_ = std::make_unique<ProgramFolder>();
    clock_ = FakeClock{};
    clock_.install();
    services().timeOfDay = [] { return QTime(21, 5, 3); };
    opened_.clear();
    services().openAddress = [this](QObject*, const QString& address) { opened_ << address; };
    formServices().messageBox = [](const MessageBoxRequest&) { return int(MrOk); };
    formServices().modal = [](TForm&) {};
}

void TestSiteRequests::cleanup() {
    view_.reset();
    form_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    folder_.reset();
    services_.reset();
    QCoreApplication::setOrganizationName(QString());
    config_.reset();
}

void TestSiteRequests::playedGameIsStoredVerified_data() {
    QTest::addColumn<bool>("ticket");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("verified");

    // The site takes a dealt game's answers only once a minute has passed since its ticket; a
    // game played on the test's clock takes no time, so the site refuses them and stores the
    // registration alone (the e2e test plays a dealt game in real time and sees it verified).
    QTest::newRow("dealt a ticket while idle") << true << "Dealt1"
                                               << "none";
    QTest::newRow("without a ticket") << false << "Answers1"
                                      << "answers";
}

void TestSiteRequests::playedGameIsStoredVerified() {
    QFETCH(bool, ticket);
    QFETCH(QString, name);
    QFETCH(QString, verified);
    // Without a ticket the game starts as it always did.
    openWindow(hostFile(siteHost()), [ticket](SiteRequests& requests) {
        if (!ticket)
            requests.tickets.clear();
    });
    QCOMPARE(QString::fromStdString(game().probe.site().record),
             QStringLiteral("http://%1/soft/zmr/record.cgi").arg(siteHost()));
    std::optional<Ticket> held;
    if (ticket)
        QTRY_VERIFY((held = game().probe.tickets().fresh()).has_value());
    // Both rows play the same answers on one site: at another time of day, their records differ
    // (a record is held by the first name that registers it).
    if (!ticket)
        services().timeOfDay = [] { return QTime(22, 6, 4); };
    registerAs(name);
    playOneMinute();

    const GameResult& played = game().probe.model().result();
    QCOMPARE(played.answers.size(), std::size_t(120));
    if (held) {
        // Taken once: the next game waits for the next ticket.
        QVERIFY(game().probe.tickets().fresh() == std::nullopt ||
                game().probe.tickets().fresh()->token != held->token);
        QuestionDraws draws(held->seed);
        for (const AnswerRecord& a : played.answers) {
            const Question q = draws.next(4);
            QCOMPARE(std::pair(a.word, a.colour), std::pair(q.word, q.colour));
        }
    }
    QCOMPARE(opened_.size(), 1);
    QVERIFY(
        opened_[0].startsWith(QStringLiteral("http://%1/soft/zmr/record.cgi?").arg(siteHost())));
    QVERIFY(opened_[0].endsWith(QStringLiteral("&4&") + name + u'&'));
    // The browser's request registers the game the site has taken the answers of.
    QCOMPARE(fetch(opened_[0]).status, 200);
    QCOMPARE(verificationOf(name), verified);
}

void TestSiteRequests::halfSpentTicketIsNotTaken() {
    openWindow(hostFile(siteHost()));
    QTRY_VERIFY(game().probe.tickets().fresh().has_value());
    const Ticket old = *game().probe.tickets().fresh();

    clock_.advanceMs(double(old.expiresIn.count()) * 500);
    QVERIFY(!game().probe.tickets().fresh());
    game().probe.chooseGameTime(1);
    game().probe.startGame();
    QuestionDraws draws(old.seed);
    bool followed = true;
    for (int i = 0; i < 12; ++i) {
        const Question q = draws.next(4);
        const Question& shown = game().probe.model().question();
        followed = followed && q.word == shown.word && q.colour == shown.colour;
        clock_.advanceMs(400);
        game().probe.answer(AnswerKey::Enter);
    }
    QVERIFY(!followed);

    // Idle again, the game asks for a new one at once.
    game().probe.abortGame();
    QTRY_VERIFY(game().probe.tickets().fresh().has_value());
    QVERIFY(game().probe.tickets().fresh()->token != old.token);
}

void TestSiteRequests::registrationGoesOnWithoutTheSite_data() {
    QTest::addColumn<QString>("site"); // "silent", "refusing", or a port nobody listens on

    QTest::newRow("nobody listens") << QStringLiteral("127.0.0.1:%1").arg(portNobodyListensOn());
    QTest::newRow("never answers") << QStringLiteral("silent");
    QTest::newRow("refuses the answers") << QStringLiteral("refusing");
}

void TestSiteRequests::registrationGoesOnWithoutTheSite() {
    QFETCH(QString, site);
    SilentSite silent;
    QString host = site;
    if (site == QLatin1String("silent"))
        host = silent.host();
    else if (site == QLatin1String("refusing"))
        host = siteHost();
    openWindow(hostFile(siteHost()));
    const auto results = makeResults(form_.get(), game().probe.figures(), game().probe.scores(),
                                     game().probe.site());

    // A game whose answers are not those of the record: the site refuses them.
    PendingUpload upload;
    upload.address = siteRequestsOn(host).games;
    upload.timeLimit = std::chrono::milliseconds(300);
    upload.game.answers.resize(3);
    GameSummary figures = game().probe.figures();
    figures.score = 72.4;
    figures.success = 40;
    TRecordForm dialog(form_.get(), figures, {"Nobody", {}}, game().probe.site().record, upload);
    const RecordFormView d(&dialog);
    int presses = 0;
    QElapsedTimer waited;
    formServices().modal = [&](TForm&) {
        d.editName->setText(QStringLiteral("Nobody"));
        waited.start();
        // A second press while the answers are on their way sends nothing more.
        QTimer::singleShot(50, &dialog, [&] {
            presses += d.sendButton->isEnabled() ? 1 : 0;
            d.sendButton->click();
        });
        QTest::mouseClick(d.sendButton, Qt::LeftButton);
    };
    QCOMPARE(dialog.showModal(), int(MrOk));
    const qint64 ms = waited.elapsed();

    QCOMPARE(opened_.size(), 1);
    QVERIFY(opened_[0].endsWith(QStringLiteral("&4&Nobody&")));
    QVERIFY2(ms < 3000, qPrintable(QString::number(ms)));
    if (site == QLatin1String("silent")) {
        // Not before the time limit (300 ms here; a coarse timer may fire up to 5 % early).
        QVERIFY2(ms >= 250, qPrintable(QString::number(ms)));
        QCOMPARE(presses, 0);
        QCOMPARE(silent.connections, 1);
    }
}

void TestSiteRequests::verifyFalseAsksNothing_data() {
    QTest::addColumn<QByteArray>("verify");
    QTest::addColumn<bool>("asks");

    QTest::newRow("verify=false") << QByteArray("verify=false\n") << false;
    QTest::newRow("no verify setting") << QByteArray() << true;
}

// The site never answers: only whether anything reached it counts.
void TestSiteRequests::verifyFalseAsksNothing() {
    QFETCH(QByteArray, verify);
    QFETCH(bool, asks);
    SilentSite silent;
    openWindow(hostFile(silent.host(), verify.constData()), [](SiteRequests& requests) {
        requests.uploadTimeLimit = std::chrono::milliseconds(100);
    });
    QCOMPARE(game().probe.siteRequests().games.isEmpty(), !asks);

    registerAs(QStringLiteral("Quiet1"));
    playOneMinute();
    QCOMPARE(opened_.size(), 1);
    QVERIFY(
        opened_[0].startsWith(QStringLiteral("http://%1/soft/zmr/record.cgi?").arg(silent.host())));
    if (asks) {
        QTRY_COMPARE(silent.connections, 2); // the ticket, the answers
    } else {
        // Whatever the window would ask, it would have asked by now.
        QTest::qWait(200);
        QCOMPARE(silent.connections, 0);
    }
}

ZANMIRA_TEST_MAIN(TestSiteRequests)
#include "tst_siterequests.moc"
