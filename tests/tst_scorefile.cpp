// The high-score file: its bytes read and written, the program's folder, the Shift_JIS path
// splitter, and what happens when the file cannot be read or written.

#include "TestSupport.h"
#include "base/ScoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <string>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Bytes of a literal, embedded NULs included.
template <std::size_t N> QByteArray B(const char (&text)[N]) {
    return QByteArray(text, qsizetype(N - 1));
}

QByteArray B(const std::string& s) {
    return QByteArray::fromStdString(s);
}
std::string S(const QByteArray& bytes) {
    return bytes.toStdString();
}

TScoreData Record(int hi4, int hi3, const QByteArray& name, const QByteArray& url) {
    return {hi4, hi3, S(name), S(url)};
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// The longest file that the field limits allow: 5 + 1 + 5 + 1 + 15 + 1 + 100 + 1 = 129 bytes.
const QByteArray kMaxName = "Name-of-15bytes";
const QByteArray kMaxUrl = "http://example.jp/" + QByteArray(100 - 18, 'u');
const QByteArray kMaxFile = "99999\f-9999\f" + kMaxName + '\f' + kMaxUrl + '\f';

// Longer than the whole line that the old reader took (133 bytes).
const QByteArray kLongName = QByteArray(40, 'n');
const QByteArray kLongUrl = "http://example.jp/" + QByteArray(300, 'u');

// 表示ソフト in Shift_JIS: two of its characters end in 0x5C.
const QByteArray kSjisName = B("\x95\x5C\x8E\xA6\x83\x5C\x83\x74\x83\x67");

} // namespace

class TestScoreFile : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void serialize_data();
    void serialize();
    void roundTripThroughFile_data();
    void roundTripThroughFile();
    void firstRun();
    void loadFailure_data();
    void loadFailure();
    void loadReadsAtMost64KiB();
    void saveRefused_data();
    void saveRefused();
    void saveFailingHalfWayKeepsOldFile();
    void appFolder_data();
    void appFolder();
    void appFolderEdges();
    void splitPathPart_data();
    void splitPathPart();
};

void TestScoreFile::parse_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("hi4");
    QTest::addColumn<int>("hi3");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("url");

    QTest::newRow("first run") << B("0\f0\f \f \f") << 0 << 0 << B(" ") << B(" ");
    QTest::newRow("texts") << B("312\f0\fTaro\fhttp://a.jp/\f") << 312 << 0 << B("Taro")
                           << B("http://a.jp/");
    QTest::newRow("blanks untrimmed") << B("1\f2\f  a \f \f") << 1 << 2 << B("  a ") << B(" ");
    QTest::newRow("Shift_JIS name")
        << "1\f2\f" + kSjisName + "\fu\f" << 1 << 2 << kSjisName << B("u");
    QTest::newRow("NUL kept") << B("1\f2\fa\0b\fu\f") << 1 << 2 << B("a\0b") << B("u");

    // Scores read like strtol from the token's start.
    QTest::newRow("minus") << B("-12\f+7\fn\fu\f") << -12 << 7 << B("n") << B("u");
    QTest::newRow("leading white space")
        << B(" 42\f\t\v\r 5\fn\fu\f") << 42 << 5 << B("n") << B("u");
    QTest::newRow("digits then letter") << B("42a\f7 8\fn\fu\f") << 42 << 7 << B("n") << B("u");
    QTest::newRow("no digits") << B("abc\f- 5\fn\fu\f") << 0 << 0 << B("n") << B("u");
    QTest::newRow("leading zeros") << B("007\f-00\fn\fu\f") << 7 << 0 << B("n") << B("u");
    QTest::newRow("longer than five")
        << B("123456\f-1234567\fn\fu\f") << 123456 << -1234567 << B("n") << B("u");
    QTest::newRow("32-bit limits") << B("2147483647\f-2147483648\fn\fu\f") << 2147483647
                                   << int(-2147483647 - 1) << B("n") << B("u");
    QTest::newRow("beyond 32 bits clamps")
        << B("2147483648\f-99999999999999999999999\fn\fu\f") << 2147483647 << int(-2147483647 - 1)
        << B("n") << B("u");

    // Tokenising.
    QTest::newRow("fifth token") << B("1\f2\fn\fu\fextra\f") << 1 << 2 << B("n") << B("u");
    QTest::newRow("bytes after fourth") << B("1\f2\fn\fu\ftail") << 1 << 2 << B("n") << B("u");
    QTest::newRow("leading form feeds") << B("\f\f\f1\f2\fn\fu\f") << 1 << 2 << B("n") << B("u");
    QTest::newRow("runs of form feeds")
        << B("1\f\f\f2\f\fn\f\f\fu\f\f") << 1 << 2 << B("n") << B("u");
    QTest::newRow("no final form feed") << B("1\f2\fn\fu") << 1 << 2 << B("n") << B("u");
    // An empty field cannot exist: the separators around it merge and the fields shift.
    QTest::newRow("empty field by hand") << B("5\f\fn\fu\f") << 5 << 0 << B("u") << B("");

    // Fewer than four tokens: nothing of the record loaded into survives.
    QTest::newRow("empty file") << B("") << 0 << 0 << B("") << B("");
    QTest::newRow("only form feeds") << B("\f\f\f") << 0 << 0 << B("") << B("");
    QTest::newRow("one token") << B("17") << 17 << 0 << B("") << B("");
    QTest::newRow("two tokens") << B("5\f6\f") << 5 << 6 << B("") << B("");
    QTest::newRow("three tokens") << B("5\f6\fname") << 5 << 6 << B("name") << B("");

    // The read ends after the first line feed, which stays part of the line.
    QTest::newRow("trailing newline") << B("1\f2\fn\fu\f\n") << 1 << 2 << B("n") << B("u");
    QTest::newRow("newline ends url") << B("1\f2\fn\fu\r\n\f") << 1 << 2 << B("n") << B("u\r\n");
    QTest::newRow("newline in name") << B("1\f2\fna\nme\fu\f") << 1 << 2 << B("na\n") << B("");
    QTest::newRow("newline in score") << B("1\n\f2\fn\fu\f") << 1 << 0 << B("") << B("");

    // Lengths: the 129-byte maximum, and fields that the old 133-byte read would have cut.
    QTest::newRow("129-byte maximum") << kMaxFile << 99999 << -9999 << kMaxName << kMaxUrl;
    QTest::newRow("long name and url")
        << "1\f2\f" + kLongName + '\f' + kLongUrl + '\f' << 1 << 2 << kLongName << kLongUrl;
}

void TestScoreFile::parse() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, hi4);
    QFETCH(int, hi3);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, url);

    const TScoreData current = Record(7, 8, "old name", "old url");
    const TScoreData loaded = ParseScoreData(S(bytes), current);
    QCOMPARE(loaded.HiScore4, hi4);
    QCOMPARE(loaded.HiScore3, hi3);
    QCOMPARE(B(loaded.UserName), name);
    QCOMPARE(B(loaded.UserUrl), url);
}

void TestScoreFile::serialize_data() {
    QTest::addColumn<int>("hi4");
    QTest::addColumn<int>("hi3");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("first run") << 0 << 0 << B("") << B("") << B("0\f0\f \f \f");
    QTest::newRow("example") << 312 << 0 << B("") << B("") << B("312\f0\f \f \f");
    QTest::newRow("negative and limits") << int(-2147483647 - 1) << 2147483647 << B("n") << B("u")
                                         << B("-2147483648\f2147483647\fn\fu\f");
    QTest::newRow("blanks as they are") << 1 << -5 << B("  ") << B(" x ") << B("1\f-5\f  \f x \f");
    QTest::newRow("Shift_JIS name")
        << 3 << 4 << kSjisName << B("") << "3\f4\f" + kSjisName + "\f \f";
    QTest::newRow("129-byte maximum") << 99999 << -9999 << kMaxName << kMaxUrl << kMaxFile;
    QTest::newRow("long fields in full")
        << 1 << 2 << kLongName << kLongUrl << "1\f2\f" + kLongName + '\f' + kLongUrl + '\f';
}

void TestScoreFile::serialize() {
    QFETCH(int, hi4);
    QFETCH(int, hi3);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, bytes);

    QCOMPARE(B(SerializeScoreData(Record(hi4, hi3, name, url))), bytes);
}

void TestScoreFile::roundTripThroughFile_data() {
    QTest::addColumn<int>("hi4");
    QTest::addColumn<int>("hi3");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("url");

    QTest::newRow("empty texts") << 0 << 0 << B("") << B("");
    QTest::newRow("129-byte maximum") << 99999 << -9999 << kMaxName << kMaxUrl;
    QTest::newRow("long fields") << 2147483647 << int(-2147483647 - 1) << kLongName << kLongUrl;
    QTest::newRow("Shift_JIS") << 512 << 300 << kSjisName << B("http://a.jp/\x95\x5C");
}

void TestScoreFile::roundTripThroughFile() {
    QFETCH(int, hi4);
    QFETCH(int, hi3);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, url);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("ZMR.dat");
    // An older, longer file: the new one replaces it entirely.
    QVERIFY(WriteAll(path, "1\f1\f" + QByteArray(500, 'x') + "\fy\f"));

    const TScoreData written = Record(hi4, hi3, name, url);
    QVERIFY(SaveScoreFile(path, written));
    QCOMPARE(ReadAll(path), B(SerializeScoreData(written)));
    QCOMPARE(Entries(dir.path()), QStringList{"ZMR.dat"});

    TScoreData loaded = Record(1, 1, "x", "y");
    QVERIFY(LoadScoreFile(path, loaded));
    // An empty text goes to the file as one blank and comes back as one.
    const TScoreData expected =
        Record(hi4, hi3, name.isEmpty() ? " " : name, url.isEmpty() ? " " : url);
    QVERIFY(loaded == expected);
}

void TestScoreFile::firstRun() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("ZMR.dat");

    TScoreData data; // as the main window's construction leaves it
    QVERIFY(!LoadScoreFile(path, data));
    QVERIFY(data == TScoreData{});
    QVERIFY(!QFile::exists(path));

    QVERIFY(SaveScoreFile(path, data));
    QCOMPARE(ReadAll(path), QByteArray::fromHex("300c300c200c200c"));
}

void TestScoreFile::loadFailure_data() {
    QTest::addColumn<bool>("isFolder");
    QTest::newRow("missing") << false;
    QTest::newRow("a folder of that name") << true;
}

void TestScoreFile::loadFailure() {
    QFETCH(bool, isFolder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("ZMR.dat");
    if (isFolder)
        QVERIFY(QDir(dir.path()).mkdir("ZMR.dat"));

    TScoreData data = Record(500, 400, "Taro", "http://a.jp/");
    QVERIFY(!LoadScoreFile(path, data));
    QVERIFY(data == Record(0, 0, "Taro", "http://a.jp/"));
}

void TestScoreFile::loadReadsAtMost64KiB() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("ZMR.dat");
    const QByteArray head = "1\f2\fn\f";
    QVERIFY(WriteAll(path, head + QByteArray(100'000, 'u') + "\f"));

    TScoreData data;
    QVERIFY(LoadScoreFile(path, data));
    QCOMPARE(qint64(head.size() + data.UserUrl.size()), kMaxScoreFileBytes);
    QCOMPARE(data.HiScore3, 2);
}

// Tests run as root, for whom the permission bits stop nothing. The writer itself refuses a file
// or folder without any write bit, so these cases mean the same for root and for other users.
void TestScoreFile::saveRefused_data() {
    QTest::addColumn<int>("folderMode"); // 0: the folder does not exist
    QTest::addColumn<int>("fileMode");   // 0: no file; -1: a folder named ZMR.dat
    QTest::newRow("read-only file") << 0755 << 0444;
    QTest::newRow("read-only folder, no file") << 0555 << 0;
    QTest::newRow("read-only folder, writable file") << 0555 << 0644;
    QTest::newRow("folder missing") << 0 << 0;
    QTest::newRow("a folder named ZMR.dat") << 0755 << -1;
}

void TestScoreFile::saveRefused() {
#ifndef Q_OS_UNIX
    QSKIP("Mode bits are a Unix notion");
#else
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("game");
    const QString path = folder + "/ZMR.dat";
    const QByteArray old = "100\f90\fTaro\fhttp://a.jp/\f";
    if (folderMode != 0)
        QVERIFY(QDir().mkdir(folder));
    if (fileMode > 0) {
        QVERIFY(WriteAll(path, old));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)), 0);
    } else if (fileMode < 0) {
        QVERIFY(QDir().mkdir(path));
    }
    if (folderMode != 0)
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    const auto restore = qScopeGuard([&] { ::chmod(QFile::encodeName(folder).constData(), 0755); });
    const QStringList before = Entries(folder);

    QVERIFY(!SaveScoreFile(path, Record(1, 2, "new", "new")));
    QCOMPARE(Entries(folder), before);
    if (fileMode > 0)
        QCOMPARE(ReadAll(path), old);
    if (fileMode < 0)
        QVERIFY(QFileInfo(path).isDir());
    if (folderMode == 0)
        QVERIFY(!QFileInfo::exists(folder));
#endif
}

// A write that breaks off half way (here at the file size limit) leaves the old file whole and
// no temporary file behind.
void TestScoreFile::saveFailingHalfWayKeepsOldFile() {
#ifndef Q_OS_UNIX
    QSKIP("Uses the Unix file size limit");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("ZMR.dat");
    const QByteArray old = "100\f90\fTaro\fhttp://a.jp/\f";
    QVERIFY(WriteAll(path, old));

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = false;
    {
        const auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previousHandler);
        });
        ok = SaveScoreFile(path, Record(1, 2, "new", QByteArray(4096, 'u')));
    }
    QVERIFY(!ok);
    QCOMPARE(ReadAll(path), old);
    QCOMPARE(Entries(dir.path()), QStringList{"ZMR.dat"});
#endif
}

void TestScoreFile::appFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("Zanmira");
    // 95 5C and 83 5C in Shift_JIS; here the file system's own UTF-8.
    QTest::newRow("表") << QStringLiteral("表示");
    QTest::newRow("ソ") << QStringLiteral("ソフト");
    // UTF-8 C4 80, which a Shift_JIS reading would misjudge.
    QTest::newRow("Ā") << QStringLiteral("Ā");
    // UTF-8 E3 81 81: read as Shift_JIS, the last byte would swallow the separator after it.
    QTest::newRow("ぁ") << QStringLiteral("ぁ");
    QTest::newRow("nested") << QStringLiteral("表/ソ/ぁ");
}

void TestScoreFile::appFolder() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + '/' + name;
    QVERIFY(QDir().mkpath(folder));
    const QString executable = folder + "/zanmira";
    QVERIFY(WriteAll(executable, "#!"));

    ScopedFormServices services;
    Services().executablePath = [executable] { return executable; };
    QCOMPARE(GetAppFolder(), QDir::toNativeSeparators(folder + '/'));
    QCOMPARE(ScoreFilePath(), QDir::toNativeSeparators(folder + "/ZMR.dat"));

    QVERIFY(WriteAll(folder + "/ZMR.dat", "321\f123\fTaro\f \f"));
    TScoreData data;
    QVERIFY(LoadScoreFile(ScoreFilePath(), data));
    QVERIFY(data == Record(321, 123, "Taro", " "));
    QVERIFY(SaveScoreFile(ScoreFilePath(), Record(5, 6, "", "")));
    QCOMPARE(ReadAll(folder + "/ZMR.dat"), B("5\f6\f \f \f"));
}

void TestScoreFile::appFolderEdges() {
    ScopedFormServices services;
    Services().executablePath = [] { return QStringLiteral("/zanmira"); };
    QCOMPARE(GetAppFolder(), QDir::toNativeSeparators("/"));

    // Without the executable's path there is no folder, and the current directory is not used.
    Services().executablePath = [] { return QString(); };
    QCOMPARE(GetAppFolder(), QString());
    QCOMPARE(ScoreFilePath(), QString());
    TScoreData data = Record(1, 2, "n", "u");
    QVERIFY(!LoadScoreFile(ScoreFilePath(), data));
    QVERIFY(data == Record(0, 0, "n", "u"));
    QVERIFY(!SaveScoreFile(ScoreFilePath(), data));
}

void TestScoreFile::splitPathPart_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<char>("selector");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray exe = "C:\\Games\\Zanmira\\zanmira.exe";
    QTest::newRow("D") << exe << 'D' << B("C:\\Games\\Zanmira\\");
    QTest::newRow("F") << exe << 'F' << B("zanmira.exe");
    QTest::newRow("other selector") << exe << 'X' << exe;
    QTest::newRow("lower-case d") << exe << 'd' << exe;

    // 表 = 95 5C and ソ = 83 5C: their 5C is no separator.
    const QByteArray hyo = B("C:\\\x95\x5C\\zanmira.exe");
    QTest::newRow("表 D") << hyo << 'D' << B("C:\\\x95\x5C\\");
    QTest::newRow("表 F") << hyo << 'F' << B("zanmira.exe");
    QTest::newRow("表 last D") << B("C:\\Games\\\x95\x5C") << 'D' << B("C:\\Games\\");
    QTest::newRow("表 last F") << B("C:\\Games\\\x95\x5C") << 'F' << B("\x95\x5C");
    QTest::newRow("ソ only D") << B("\x83\x5C\x83\x74\x83\x67") << 'D' << B("");
    QTest::newRow("ソ only F") << B("\x83\x5C\x83\x74\x83\x67") << 'F'
                               << B("\x83\x5C\x83\x74\x83\x67");
    QTest::newRow("upper lead range") << B("C:\\\xE0\x5C\xFC\x5C") << 'D' << B("C:\\");
    // A half-width katakana is a single byte: the backslash after it is a separator.
    QTest::newRow("half-width kana then 5C") << B("C:\\\xB1\\x") << 'D' << B("C:\\\xB1\\");
    QTest::newRow("lead byte at end") << B("C:\\a\\\x95") << 'F' << B("\x95");

    QTest::newRow("slash D") << B("/opt/zanmira/zanmira") << 'D' << B("/opt/zanmira/");
    QTest::newRow("slash F") << B("/opt/zanmira/zanmira") << 'F' << B("zanmira");
    QTest::newRow("mixed") << B("C:/Games\\z.exe") << 'D' << B("C:/Games\\");
    QTest::newRow("ends in separator D") << B("C:\\Games\\") << 'D' << B("C:\\Games\\");
    QTest::newRow("ends in separator F") << B("C:\\Games\\") << 'F' << B("");
    QTest::newRow("no separator D") << B("zanmira.exe") << 'D' << B("");
    QTest::newRow("no separator F") << B("zanmira.exe") << 'F' << B("zanmira.exe");
    QTest::newRow("empty D") << B("") << 'D' << B("");
    QTest::newRow("empty F") << B("") << 'F' << B("");
}

void TestScoreFile::splitPathPart() {
    QFETCH(QByteArray, path);
    QFETCH(char, selector);
    QFETCH(QByteArray, expected);
    QCOMPARE(B(SplitPathPart(S(path), selector)), expected);
}

QTEST_MAIN(TestScoreFile)
#include "tst_scorefile.moc"
