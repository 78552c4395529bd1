// SPDX-License-Identifier: MIT
// The ranking site's host setting: the player's file over the system's over the build's host,
// and the addresses the game opens and shows on the host it names.

#include "TestSupport.h"
#include "about/VerUnit.h"
#include "base/HostSetting.h"
#include "base/RankingRecord.h"
#include "base/Sjis.h"
#include "game/GameUnit.h"
#include "probe/GameFormProbe.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

const QString kOrganization = QStringLiteral("Zanmira Project");
const QString kApplication = QStringLiteral("zanmira");

// A stand-in for the player's configuration folder and two of the system's, named to the
// program through XDG_CONFIG_HOME and XDG_CONFIG_DIRS while it lives.
class ConfigFolders {
public:
    ConfigFolders() {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder(0)));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder(1) + u':' + folder(2)));
    }
    ~ConfigFolders() {
        for (const Saved& s : saved_) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    // 0: the player's, 1 and 2: the system's, in their order.
    QString folder(int which) const { return root_.filePath(QString::number(which)); }
    // Writes the settings file in that folder; an empty text writes no file.
    void write(int which, const QByteArray& text) const {
        if (text.isEmpty())
            return;
        const QString dir = folder(which) + u'/' + kOrganization;
        QVERIFY(QDir().mkpath(dir));
        QFile file(dir + u'/' + kApplication + QStringLiteral(".conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), text.size());
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QTemporaryDir root_;
    QList<Saved> saved_;
};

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
