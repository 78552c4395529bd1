// SPDX-License-Identifier: MIT
// The ranking site's host setting: the player's file over the system's over the build's host,
// and the addresses the game opens and shows on the host it names.

#include "ConfigFolders.h"
#include "TestSupport.h"
#include "about/VerUnit.h"
#include "base/HostSetting.h"
#include "base/RankingRecord.h"
#include "base/Sjis.h"
#include "game/GameUnit.h"
#include "online/SiteRequests.h"
#include "probe/GameFormProbe.h"

#include <QLineEdit>

namespace {

QByteArray hostFile(const char* host) {
    return QByteArray("[ranking]\nhost=") + host + '\n';
}

} // namespace

class TestHostSetting : public QObject {
    Q_OBJECT
private slots:
    void init();
    void playerOverSystemOverBuild_data();
    void playerOverSystemOverBuild();
    void verifyFollowsTheSettings_data();
    void verifyFollowsTheSettings();
    void withoutNamesNoFileIsRead();
    void gameOpensAndShowsTheSettingsHost();
};

void TestHostSetting::init() {
    QCoreApplication::setOrganizationName(kOrganization);
    QCoreApplication::setApplicationName(kApplication);
}

void TestHostSetting::playerOverSystemOverBuild_data() {
    QTest::addColumn<QByteArray>("player");
    QTest::addColumn<QByteArray>("system1");
    QTest::addColumn<QByteArray>("system2");
    QTest::addColumn<QString>("expected"); // empty: the build's host

    const QByteArray none;
    QTest::newRow("no file") << none << none << none << QString();
    QTest::newRow("the system's") << none << none << hostFile("sys.example.org")
                                  << QStringLiteral("sys.example.org");
    QTest::newRow("the player's over the system's")
        << hostFile("me.example.org") << hostFile("sys1.example.org")
        << hostFile("sys2.example.org") << QStringLiteral("me.example.org");
    QTest::newRow("the first system folder over the next")
        << none << hostFile("sys1.example.org") << hostFile("sys2.example.org")
        << QStringLiteral("sys1.example.org");
    QTest::newRow("player's file without the key")
        << QByteArray("[ranking]\nother=1\n[general]\nhost=wrong.example.org\n")
        << hostFile("sys1.example.org") << none << QStringLiteral("sys1.example.org");
    QTest::newRow("an address is no host")
        << hostFile("http://me.example.org/") << hostFile("sys1.example.org") << none
        << QStringLiteral("sys1.example.org");
    QTest::newRow("a port is no host")
        << hostFile("me.example.org:8080") << none << none << QString();
    QTest::newRow("empty value") << hostFile("") << none << hostFile("sys2.example.org")
                                 << QStringLiteral("sys2.example.org");
    QTest::newRow("blanks around the host")
        << hostFile("  me.example.org  ") << none << none << QStringLiteral("me.example.org");
    QTest::newRow("not a settings file")
        << QByteArray("\xff\xfe\x00garbage", 10) << none << none << QString();

    // Addresses, with or without a port: a test's site on a loopback port, a site by its address.
    QTest::newRow("IPv4 address") << hostFile("192.0.2.7") << none << none
                                  << QStringLiteral("192.0.2.7");
    QTest::newRow("IPv4 address with a port")
        << hostFile("127.0.0.1:8080") << none << none << QStringLiteral("127.0.0.1:8080");
    QTest::newRow("IPv6 address in brackets")
        << hostFile("[2001:db8::7]") << none << none << QStringLiteral("[2001:db8::7]");
    QTest::newRow("IPv6 address with a port")
        << hostFile("[::1]:65535") << none << none << QStringLiteral("[::1]:65535");
    QTest::newRow("IPv6 address with an IPv4 tail")
        << hostFile("[::ffff:192.0.2.7]:80") << none << none
        << QStringLiteral("[::ffff:192.0.2.7]:80");
    for (const char* refused :
         {"::1", "[::1", "[::1]8080", "[::1]:", "[::g]", "[fe80::1%25eth0]:80",
          "[1:2:3:4:5:6:7:8:9]", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:+80",
          "127.0.0.1:80:80", "256.0.0.1:80", "127.0.0.1 :80", "127.0.0.1:80/x",
          "http://127.0.0.1:80", "[::1]:80/"})
        QTest::addRow("refused: %s", refused) << hostFile(refused) << hostFile("sys1.example.org")
                                              << none << QStringLiteral("sys1.example.org");
}

void TestHostSetting::verifyFollowsTheSettings_data() {
    QTest::addColumn<QByteArray>("player");
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<bool>("verify");

    const QByteArray none;
    QTest::newRow("no file") << none << none << true;
    QTest::newRow("a file without the key") << hostFile("me.example.org") << none << true;
    QTest::newRow("the player's false") << QByteArray("[ranking]\nverify=false\n") << none << false;
    QTest::newRow("the system's off") << none << QByteArray("[ranking]\nverify=off\n") << false;
    QTest::newRow("the player's true over the system's false")
        << QByteArray("[ranking]\nverify=True\n") << QByteArray("[ranking]\nverify=0\n") << true;
    QTest::newRow("a word that says neither is passed over")
        << QByteArray("[ranking]\nverify=maybe\n") << QByteArray("[ranking]\nverify=no\n") << false;
    QTest::newRow("in another group it is no setting")
        << QByteArray("[general]\nverify=false\n") << none << true;
}

void TestHostSetting::verifyFollowsTheSettings() {
    QFETCH(QByteArray, player);
    QFETCH(QByteArray, system);
    QFETCH(bool, verify);
    ConfigFolders folders;
    folders.write(0, player);
    folders.write(1, system);

    QCOMPARE(verifySetting(), verify);
    // Both of the game's own requests go, or neither, to the ranking host.
    const SiteRequests requests = siteRequestsDefault();
    QCOMPARE(requests.tickets.isEmpty(), !verify);
    QCOMPARE(requests.games.isEmpty(), !verify);
    if (verify) {
        QCOMPARE(requests.tickets.toString(),
                 QStringLiteral("http://%1/api/v1/tickets").arg(rankingHost()));
        QCOMPARE(requests.games.toString(),
                 QStringLiteral("http://%1/api/v1/games").arg(rankingHost()));
    }
}

void TestHostSetting::playerOverSystemOverBuild() {
    QFETCH(QByteArray, player);
    QFETCH(QByteArray, system1);
    QFETCH(QByteArray, system2);
    QFETCH(QString, expected);
    ConfigFolders folders;
    folders.write(0, player);
    folders.write(1, system1);
    folders.write(2, system2);
    if (expected.isEmpty())
        expected = buildRankingHost();

    QCOMPARE(rankingHost(), expected);
    QCOMPARE(hostSettingFiles().first(),
             folders.folder(0) + QStringLiteral("/Zanmira Project/zanmira.conf"));
    QCOMPARE(QString::fromStdString(rankingUrlDefault()),
             QStringLiteral("http://%1/soft/zmr/ranking.cgi").arg(expected));
}

void TestHostSetting::withoutNamesNoFileIsRead() {
    // The ranking server and the tools make no application names: nothing of a player's
    // settings reaches them.
    ConfigFolders folders;
    folders.write(0, hostFile("me.example.org"));
    QCoreApplication::setOrganizationName(QString());
    QVERIFY(hostSettingFiles().isEmpty());
    QCOMPARE(rankingHost(), buildRankingHost());
    // Nor does the game's window built into them ask the site for anything.
    QVERIFY(!verifySetting());
    QVERIFY(siteRequestsDefault().games.isEmpty());
}

void TestHostSetting::gameOpensAndShowsTheSettingsHost() {
    ConfigFolders folders;
    folders.write(0, hostFile("play.example.org"));
    ProgramFolder program;
    ScopedFormServices scope;
    QStringList opened;
    services().openAddress = [&opened](QObject*, const QString& address) { opened << address; };
    QString shownSite, shownMail;
    formServices().modal = [&](TForm& form) {
        auto* dialog = qobject_cast<TVersionForm*>(&form);
        QVERIFY(dialog);
        shownSite = named<QLineEdit>(dialog, "Edit1")->text();
        shownMail = named<QLineEdit>(dialog, "Edit2")->text();
        dialog->setModalResult(MrOk);
    };

    std::string record;
    {
        TGameForm game(nullptr);
        for (const char* item : {"ScoreNet", "HelpSite", "HelpVersion"})
            named<TMenuItem>(&game, item)->qtAction()->trigger();
        record = GameFormProbe(game).site().record;
    }

    QCOMPARE(opened, (QStringList{QStringLiteral("http://play.example.org/soft/zmr/ranking.cgi"),
                                  QStringLiteral("http://play.example.org/?zmr")}));
    QCOMPARE(record, std::string("http://play.example.org/soft/zmr/record.cgi"));
    QCOMPARE(shownSite, QStringLiteral("http://play.example.org/"));
    QCOMPARE(shownMail, QStringLiteral("info@play.example.org"));
}

ZANMIRA_TEST_MAIN(TestHostSetting)
#include "tst_hostsetting.moc"
