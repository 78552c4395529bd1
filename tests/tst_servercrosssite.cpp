// SPDX-License-Identifier: MIT
// Registrations that another site's page makes a visitor's browser send, end to end: the built
// server on a free port of 127.0.0.1, a page with an <img> and an <iframe> of registration
// addresses served by Python's http.server from another loopback host and port, opened in
// Debian's headless Chromium. Nothing is stored from it; the same address opened by itself, as
// the game has the browser open it, is stored. Every process is ended by its id.

#include "HttpTestClient.h"
#include "ServerTestSupport.h"
#include "StartedProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>

namespace {

// The DOM of a page as headless Chromium renders it (it waits for the page's images and
// frames), with a profile of its own; a browser on loopback addresses and nothing else.
QByteArray render(const QString& address, const QString& work) {
    QProcess chromium;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), work);
    chromium.setProcessEnvironment(env);
    chromium.start(QStringLiteral("chromium"),
                   {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                    QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                    QStringLiteral("--disable-background-networking"),
                    QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                    QStringLiteral("--disable-extensions"),
                    QStringLiteral("--user-data-dir=") + work + QStringLiteral("/profile"),
                    QStringLiteral("--dump-dom"), address});
    if (!chromium.waitForFinished(60000)) {
        ::kill(pid_t(chromium.processId()), SIGKILL);
        chromium.waitForFinished();
    }
    QDir(work + QStringLiteral("/profile")).removeRecursively();
    return chromium.readAllStandardOutput();
}

// The names on the all-time board of the four-colour mode.
QStringList names(int port) {
    HttpTestClient client(port);
    const ClientResponse r = client.get("/api/v1/ranking?mode=4&period=all");
    QStringList names;
    const QJsonArray entries = QJsonDocument::fromJson(QByteArray::fromStdString(r.body))
                                   .object()
                                   .value(QStringLiteral("entries"))
                                   .toArray();
    for (const QJsonValue& e : entries)
        names << e.toObject().value(QStringLiteral("name")).toString();
    return names;
}

} // namespace

class TestServerCrossSite : public QObject {
    Q_OBJECT

private slots:
    void imageStoresNothing();
};

void TestServerCrossSite::imageStoresNothing() {
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QFAIL("chromium and python3 are needed (scripts/install-deps installs them)");
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString dir = work.path();

    StartedProcess server(QStringLiteral(ZANMIRA_RANKING_PROGRAM),
                          {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                           QStringLiteral("--db"), dir + QStringLiteral("/site.sqlite")},
                          QStringLiteral("serving http://127\\.0\\.0\\.1:(\\d+)/ from "),
                          QProcess::StandardError);
    QVERIFY(server.port() > 0);
    const std::string site = "http://127.0.0.1:" + std::to_string(server.port());
    auto address = [&site](const std::string& name, QTime time) {
        return site + registrationTarget(record(50, 60, 0, time), "4", name, "");
    };

    // Another site's page: served from "localhost", another host than the server's.
    QVERIFY(QDir(dir).mkpath(QStringLiteral("www")));
    QFile page(dir + QStringLiteral("/www/page.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write(QByteArray::fromStdString(
        "<!DOCTYPE html><html><body><p>a page of another site</p><img src=\"" +
        address("ByImage", QTime(1, 1, 1)) + "\"><iframe src=\"" +
        address("ByFrame", QTime(2, 2, 2)) + "\"></iframe></body></html>\n"));
    page.close();
    StartedProcess other(QStringLiteral("python3"),
                         {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                          QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("--directory"), dir + QStringLiteral("/www"),
                          QStringLiteral("0")},
                         QStringLiteral("port (\\d+)"), QProcess::StandardOutput);
    QVERIFY(other.port() > 0);

    const QByteArray dom =
        render(QStringLiteral("http://localhost:%1/page.html").arg(other.port()), dir);
    QVERIFY2(dom.contains("a page of another site"), dom.constData());
    QCOMPARE(names(server.port()), QStringList());

    // The game hands the address to the browser, which opens it by itself.
    const QByteArray registered =
        render(QString::fromStdString(address("ByImage", QTime(1, 1, 1))), dir);
    QVERIFY2(registered.contains("登録しました"), registered.constData());
    QCOMPARE(names(server.port()), QStringList{QStringLiteral("ByImage")});

    // The image and the frame did reach the server, and were refused there.
    const QString log = QString::fromUtf8(server.stop());
    QCOMPARE(log.count(QStringLiteral(" GET /soft/zmr/record.cgi 403 ")), 2);
    QCOMPARE(log.count(QStringLiteral(" GET /soft/zmr/record.cgi 200 ")), 1);
}

QTEST_GUILESS_MAIN(TestServerCrossSite)
#include "tst_servercrosssite.moc"
