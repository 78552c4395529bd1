// SPDX-License-Identifier: MIT
// The files a host offers on the game's page (--downloads): the folder read once with each
// file's size and SHA-256, the page listing them (or saying how to build without them), and
// the files served by the real HTTP layer on 127.0.0.1 as they are, HEAD without a body.

#include "HttpTestClient.h"
#include "ServerTestSupport.h"
#include "server/Options.h"
#include "server/http/HttpServer.h"
#include "server/site/Pages.h"
#include "server/store/ThreadSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

namespace {

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Bytes that are not text, over several writes' worth.
QByteArray package() {
    QByteArray bytes;
    for (int i = 0; i < 300'000; ++i)
        bytes.append(char((std::int64_t(i) * 7919) % 251));
    return bytes;
}

} // namespace

class TestServerDownloads : public QObject {
    Q_OBJECT

private slots:
    void folderRead();
    void gamePage();
    void served();
};

void TestServerDownloads::folderRead() {
    QTemporaryDir dir;
    QVERIFY(write(dir.filePath(QStringLiteral("zanmira_1.0_amd64.deb")), "abc"));
    QVERIFY(write(dir.filePath(QStringLiteral("README.txt")), ""));
    // Left out: hidden files, names an address would need to encode, folders and links.
    QVERIFY(write(dir.filePath(QStringLiteral(".hidden")), "x"));
    QVERIFY(write(dir.filePath(QStringLiteral("a name.deb")), "x"));
    QVERIFY(write(dir.filePath(QStringLiteral("<b>.deb")), "x"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("README.txt")),
                        dir.filePath(QStringLiteral("link.deb"))));
    const DownloadsResult loaded = loadDownloads(dir.path());
    QVERIFY(loaded.error.isEmpty());
    QCOMPARE(loaded.files.size(), std::size_t(2));
    QCOMPARE(loaded.files[0].name, std::string("README.txt"));
    QCOMPARE(loaded.files[0].size, 0);
    QCOMPARE(loaded.files[0].sha256,
             std::string("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    QCOMPARE(loaded.files[1].name, std::string("zanmira_1.0_amd64.deb"));
    QCOMPARE(loaded.files[1].size, 3);
    QCOMPARE(loaded.files[1].sha256,
             std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

    // A folder that is not there refuses the start, with the option named.
    QVERIFY(!loadDownloads(dir.filePath(QStringLiteral("missing"))).error.isEmpty());
    const OptionsResult refused =
        parseOptions({QStringLiteral("zanmira-ranking"), QStringLiteral("--downloads"),
                      dir.filePath("missing")});
    QVERIFY(!refused.options);
    QVERIFY(refused.errorMessage.contains(QStringLiteral("--downloads")));
}

void TestServerDownloads::gamePage() {
    DownloadFile file{"zanmira_1.0_amd64.deb", 2'400'000, std::string(64, 'a'), nullptr};
    const std::string offered = gamePageHtml({file});
    QVERIFY(contains(offered, "<a href=\"/soft/zmr/downloads/zanmira_1.0_amd64.deb\" download>"
                              "zanmira_1.0_amd64.deb</a>"));
    QVERIFY(contains(offered, "2.3 MB（2400000 バイト）"));
    QVERIFY(contains(offered, "SHA-256: <code>" + std::string(64, 'a') + "</code>"));
    const std::string build = gamePageHtml({});
    QVERIFY(contains(build, "<code>scripts/play</code>"));
    QVERIFY(!contains(build, "/soft/zmr/downloads/"));
}

void TestServerDownloads::served() {
    QTemporaryDir dir;
    const QByteArray package = ::package();
    QVERIFY(write(dir.filePath(QStringLiteral("zanmira_1.0_amd64.deb")), package));
    TestDatabase db;
    Store store(db.location());
    SiteConfig config;
    config.downloads = loadDownloads(dir.path()).files;
    Site site(store, config);
    HttpServerConfig serverConfig;
    serverConfig.ioThreads = 1;
    serverConfig.workers = 1;
    serverConfig.threadEnd = closeThreadSession;
    serverConfig.log = [](std::string_view) {};
    HttpServer server(HttpHandlers{[&site](const HttpRequest& r) { return site.answer(r); },
                                   [&site, &store](const HttpRequest& r) {
                                       return site.handle(r, threadSession(store));
                                   },
                                   Site::busy},
                      serverConfig);
    const int port = server.bind("127.0.0.1", 0);
    std::thread thread([&server] { server.run(); });

    HttpTestClient client(port);
    const ClientResponse game = client.get("/?zmr");
    const ClientResponse file = client.get("/soft/zmr/downloads/zanmira_1.0_amd64.deb");
    const ClientResponse head = client.request("HEAD", "/soft/zmr/downloads/zanmira_1.0_amd64.deb");
    const ClientResponse missing = client.get("/soft/zmr/downloads/other.deb");
    const ClientResponse outside = client.get("/soft/zmr/downloads/../ranking.sqlite");
    server.stop();
    thread.join();

    QVERIFY(contains(game.body, "zanmira_1.0_amd64.deb</a>"));
    QCOMPARE(file.status, 200);
    QCOMPARE(file.body.size(), std::size_t(package.size()));
    QVERIFY(file.body == package.toStdString());
    QCOMPARE(file.header("Content-Type"), std::string("application/vnd.debian.binary-package"));
    QCOMPARE(head.status, 200);
    QVERIFY(head.body.empty());
    QCOMPARE(head.header("Content-Length"), std::to_string(package.size()));
    QCOMPARE(missing.status, 404);
    QCOMPARE(outside.status, 404);
}

QTEST_GUILESS_MAIN(TestServerDownloads)
#include "tst_serverdownloads.moc"
