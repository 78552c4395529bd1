// SPDX-License-Identifier: MIT
// The score record, its scrambling, the registration request and the site's addresses.
// Expectations are written against recordOffset() and scrambleTable(), so the suite holds for
// any build settings.

#include "base/RankingRecord.h"
#include "base/RankingRequest.h"

#include <QTest>
#include <QUrl>
#include <limits>
#include <set>

namespace {

QByteArray bytes(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}
std::string toStd(const QByteArray& b) {
    return std::string(b.constData(), std::size_t(b.size()));
}

// recordOffset() minus n, computed in 64 bits: exact for every n the rows use unwrapped.
QByteArray minus(qint64 n) {
    return QByteArray::number(qint64(::recordOffset()) - n);
}

} // namespace

class TestRankingRecord : public QObject {
    Q_OBJECT

private slots:
    void record_data();
    void record();
    void roundTrip_data();
    void roundTrip();
    void decodeRejects_data();
    void decodeRejects();
    void scrambleTable();
    void scrambleKeepsOtherBytes_data();
    void scrambleKeepsOtherBytes();
    void request_data();
    void request();
    void requestQueryFields_data();
    void requestQueryFields();
    void keyGivenAtRunTime();
    void trimControl_data();
    void trimControl();
    void endpoints();
};

void TestRankingRecord::record_data() {
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("success");
    QTest::addColumn<QString>("failer");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QByteArray>("plain");

    const QString overOffset = QString::number(qint64(::recordOffset()) + 5);
    const QTime t = QTime(9, 5, 3);

    QTest::newRow("display format")
        << " 72"
        << "1.27"
        << "40"
        << "3" << t << minus(72) + "/1.27/" + minus(40) + "/" + minus(3) + "/090503";
    QTest::newRow("no leading blank")
        << "72"
        << "1.27"
        << "40"
        << "3" << t << minus(72) + "/1.27/" + minus(40) + "/" + minus(3) + "/090503";
    QTest::newRow("after a reset") << "  0"
                                   << "0.00"
                                   << "0"
                                   << "0" << QTime(0, 0, 0, 999)
                                   << minus(0) + "/0.00/" + minus(0) + "/" + minus(0) + "/000000";
    QTest::newRow("negative score")
        << "-12"
        << "0.50"
        << "1"
        << "8" << QTime(23, 59, 59, 999)
        << minus(-12) + "/0.50/" + minus(1) + "/" + minus(8) + "/235959";
    QTest::newRow("count above the offset")
        << overOffset << "9.99" << overOffset << "0" << t << "-5/9.99/-5/" + minus(0) + "/090503";
    QTest::newRow("count equal to the offset")
        << QString::number(::recordOffset()) << "1.00"
        << "1"
        << "1" << t << "0/1.00/" + minus(1) + "/" + minus(1) + "/090503";
    // The difference wraps in 32 bits: offset - INT32_MIN is offset - 2^31 after the wrap.
    QTest::newRow("wraps in 32 bits")
        << "-2147483648"
        << "1.00"
        << "1"
        << "1" << t << minus(qint64(1) << 31) + "/1.00/" + minus(1) + "/" + minus(1) + "/090503";
    QTest::newRow("saturates beyond 32 bits")
        << "99999999999"
        << "1.00"
        << "1"
        << "1" << t << minus(2147483647) + "/1.00/" + minus(1) + "/" + minus(1) + "/090503";
    QTest::newRow("strtol-like reading")
        << "\t+7"
        << "1.00"
        << "12abc"
        << "x" << t << minus(7) + "/1.00/" + minus(12) + "/" + minus(0) + "/090503";
}

void TestRankingRecord::record() {
    QFETCH(QString, score);
    QFETCH(QString, speed);
    QFETCH(QString, success);
    QFETCH(QString, failer);
    QFETCH(QTime, time);
    QFETCH(QByteArray, plain);

    const std::string scrambled = buildRecordText(score, speed, success, failer, time);
    QCOMPARE(bytes(unscramble(scrambled)), plain);
    QCOMPARE(scrambled.size(), std::size_t(plain.size()));
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        const char c = scrambled[i];
        if (plain[qsizetype(i)] == '-')
            QCOMPARE(c, '-');
        else
            QVERIFY2(::scrambleTable().find(c) != std::string_view::npos, scrambled.c_str());
    }
}

void TestRankingRecord::roundTrip_data() {
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<int>("success");
    QTest::addColumn<int>("failer");
    QTest::addColumn<QTime>("time");

    QTest::newRow("typical") << 72 << "1.27" << 40 << 3 << QTime(9, 5, 3);
    QTest::newRow("zeros") << 0 << "0.00" << 0 << 0 << QTime(0, 0, 0);
    QTest::newRow("negative score") << -150 << "0.33" << 2 << 30 << QTime(12, 0, 1);
    QTest::newRow("above the offset")
        << ::recordOffset() + 1 << "1.00" << ::recordOffset() << 7 << QTime(23, 59, 59);
    QTest::newRow("32-bit limits") << std::numeric_limits<int>::min() << "1.00"
                                   << std::numeric_limits<int>::max() << 1 << QTime(1, 2, 3);
}

void TestRankingRecord::roundTrip() {
    QFETCH(int, score);
    QFETCH(QString, speed);
    QFETCH(int, success);
    QFETCH(int, failer);
    QFETCH(QTime, time);

    // The score as the status display writes it: right-aligned in three places.
    const DecodedRecord r =
        decodeRecord(buildRecordText(QString::asprintf("%3d", score), speed,
                                     QString::number(success), QString::number(failer), time));
    QVERIFY(r.valid);
    QCOMPARE(r.score, score);
    QCOMPARE(r.speed, speed.toStdString());
    QCOMPARE(r.success, success);
    QCOMPARE(r.failer, failer);
    QCOMPARE(r.time, time);
}

void TestRankingRecord::decodeRejects_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("scramble"); // scramble the row's plain text before decoding

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("four fields") << QByteArray("1/1.00/1/1") << true;
    QTest::newRow("six fields") << QByteArray("1/1.00/1/1/090503/1") << true;
    QTest::newRow("not scrambled") << QByteArray("1/1.00/1/1/090503") << false;
    QTest::newRow("foreign letter") << QByteArray("1/1.00/1/1/0905a3") << true;
    QTest::newRow("empty count") << QByteArray("/1.00/1/1/090503") << true;
    QTest::newRow("lone minus") << QByteArray("1/1.00/-/1/090503") << true;
    QTest::newRow("minus zero") << QByteArray("1/1.00/1/-0/090503") << true;
    QTest::newRow("leading zero") << QByteArray("01/1.00/1/1/090503") << true;
    QTest::newRow("beyond 32 bits") << QByteArray("2147483648/1.00/1/1/090503") << true;
    QTest::newRow("short time") << QByteArray("1/1.00/1/1/90503") << true;
    QTest::newRow("hour 24") << QByteArray("1/1.00/1/1/240000") << true;
    QTest::newRow("minute 60") << QByteArray("1/1.00/1/1/096000") << true;
    QTest::newRow("second 60") << QByteArray("1/1.00/1/1/090560") << true;
}

void TestRankingRecord::decodeRejects() {
    QFETCH(QByteArray, text);
    QFETCH(bool, scramble);
    const std::string input = scramble ? ::scramble(toStd(text)) : toStd(text);
    const DecodedRecord r = decodeRecord(input);
    QVERIFY(!r.valid);
    QCOMPARE(r.score, 0);
    QVERIFY(r.speed.empty());
}

void TestRankingRecord::scrambleTable() {
    const std::string_view table = ::scrambleTable();
    QCOMPARE(table.size(), std::size_t(12));
    const std::string plain = "./0123456789";
    const std::string scrambled = scramble(plain);
    QCOMPARE(scrambled, std::string(table));
    std::set<char> letters;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const char c = scrambled[i];
        QVERIFY2(c >= 'A' && c <= 'Z', plain.substr(i, 1).c_str());
        letters.insert(c);
        QCOMPARE(unscramble(std::string(1, c)), plain.substr(i, 1));
    }
    QCOMPARE(letters.size(), std::size_t(12));
}

void TestRankingRecord::scrambleKeepsOtherBytes_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("letters, minus, blanks") << QByteArray("abcXYZ- \t");
    QTest::newRow("double-byte text") << QByteArray("\x95\x5c\x82\x4f\x83\x5c"); // 表０ソ
    QTest::newRow("mixed") << QByteArray(" 12.5/-3 z\x82\x50");
}

void TestRankingRecord::scrambleKeepsOtherBytes() {
    QFETCH(QByteArray, text);
    const std::string plain = toStd(text);
    const std::string scrambled = scramble(plain);
    QCOMPARE(scrambled.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const char c = plain[i];
        const bool replaced = c == '.' || c == '/' || (c >= '0' && c <= '9');
        QCOMPARE(scrambled[i] != c, replaced);
    }
    // Unscramble undoes it whenever the text held none of the table's letters.
    if (plain.find_first_of(::scrambleTable()) == std::string::npos)
        QCOMPARE(unscramble(scrambled), plain);
}

void TestRankingRecord::request_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("query"); // what follows "<record url>?"

    QTest::newRow("four words") << 4 << QByteArray("taro") << QByteArray("http://a.example/")
                                << QByteArray("REC&4&taro&http://a.example/");
    QTest::newRow("empty url ends in &")
        << 3 << QByteArray("taro") << QByteArray() << QByteArray("REC&3&taro&");
    QTest::newRow("no mode") << 0 << QByteArray("x") << QByteArray() << QByteArray("REC&0&x&");
    QTest::newRow("percent not encoded")
        << 4 << QByteArray("a%20b-9") << QByteArray() << QByteArray("REC&4&a%20b-9&");
    QTest::newRow("url unchanged") << 4 << QByteArray("n") << QByteArray("http://h/a b?x=1&y=2#top")
                                   << QByteArray("REC&4&n&http://h/a b?x=1&y=2#top");
    QTest::newRow("shift_jis url")
        << 4 << QByteArray("n") << QByteArray("\x95\x5c") << QByteArray("REC&4&n&\x95\x5c");
}

void TestRankingRecord::request() {
    QFETCH(int, kind);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, query);
    const std::string base = "http://h.example/soft/zmr/record.cgi";
    const std::string address = composeRequest(base, "REC", kind, toStd(name), toStd(url));
    QCOMPARE(address, base + "?" + toStd(query));

    // Read back, every field comes out as it went in, the URL's own "&" and "?" included.
    std::string_view readBase, readQuery;
    QVERIFY(splitRequestAddress(address, readBase, readQuery));
    QCOMPARE(readBase, base);
    const RequestFields fields = parseRequestQuery(readQuery);
    QCOMPARE(fields.fields, 4);
    QCOMPARE(fields.record, "REC");
    QCOMPARE(fields.mode, std::to_string(kind));
    QCOMPARE(bytes(fields.name), name);
    QCOMPARE(bytes(fields.url), url);
}

void TestRankingRecord::requestQueryFields_data() {
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("fields");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("url");
    QTest::newRow("empty") << QByteArray() << 1 << QByteArray() << QByteArray();
    QTest::newRow("record only") << QByteArray("REC") << 1 << QByteArray() << QByteArray();
    QTest::newRow("no url") << QByteArray("REC&4&n") << 3 << QByteArray("n") << QByteArray();
    QTest::newRow("empty fields") << QByteArray("&&&") << 4 << QByteArray() << QByteArray();
    QTest::newRow("url keeps every &")
        << QByteArray("R&4&n&&a&b&") << 4 << QByteArray("n") << QByteArray("&a&b&");
}

void TestRankingRecord::requestQueryFields() {
    QFETCH(QByteArray, query);
    QFETCH(int, fields);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, url);
    const RequestFields read = parseRequestQuery(toStd(query));
    QCOMPARE(read.fields, fields);
    QCOMPARE(bytes(read.name), name);
    QCOMPARE(bytes(read.url), url);
    std::string_view base, rest;
    QVERIFY(!splitRequestAddress(toStd(query), base, rest));
}

void TestRankingRecord::keyGivenAtRunTime() {
    // A server set up with other secrets decodes records made with them, and only those.
    const std::optional<RecordKey> other = RecordKey::make(123456, "ABCDEFGHIJKL");
    QVERIFY(other);
    const std::string scrambled =
        buildRecordText("  72", "1.27", " 40", "  3", QTime(9, 5, 3), *other);
    QCOMPARE(scrambled, scramble("123384/1.27/123416/123453/090503", *other));
    const DecodedRecord r = decodeRecord(scrambled, *other);
    QVERIFY(r.valid);
    QCOMPARE(r.score, 72);
    QCOMPARE(r.success, 40);
    QCOMPARE(r.failer, 3);
    QCOMPARE(r.speed, "1.27");
    if (other->table != RecordKey::build().table)
        QVERIFY(!decodeRecord(scrambled).valid);

    QVERIFY(!RecordKey::make(0, "ABCDEFGHIJKL"));
    QVERIFY(!RecordKey::make(std::int64_t(1) << 31, "ABCDEFGHIJKL"));
    QVERIFY(!RecordKey::make(5, "ABCDEFGHIJKA"));
    QVERIFY(!RecordKey::make(5, "ABCDEFGHIJK"));
    QVERIFY(!RecordKey::make(5, "abcdefghijkl"));
    QCOMPARE(RecordKey::make(::recordOffset(), ::scrambleTable())->table, ::scrambleTable());
}

void TestRankingRecord::trimControl_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("trimmed");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("stored empty name") << QByteArray(" ") << QByteArray();
    QTest::newRow("blanks both sides") << QByteArray("  http://a b/ ") << QByteArray("http://a b/");
    QTest::newRow("control bytes and NUL")
        << QByteArray("\0\t\r\nab\x1f\x20", 8) << QByteArray("ab");
    QTest::newRow("DEL and high bytes stay") << QByteArray("\x7f"
                                                           "a\xa0")
                                             << QByteArray("\x7f"
                                                           "a\xa0");
    QTest::newRow("double-byte blank stays") << QByteArray("\x81\x40"
                                                           "a\x81\x40")
                                             << QByteArray("\x81\x40"
                                                           "a\x81\x40");
}

void TestRankingRecord::trimControl() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, trimmed);
    QCOMPARE(bytes(::trimControl(toStd(text))), trimmed);
}

void TestRankingRecord::endpoints() {
    struct {
        std::string address;
        QString path;
        QString query;
    } const rows[] = {
        {rankingUrlDefault(), "/soft/zmr/ranking.cgi", QString()},
        {recordUrlDefault(), "/soft/zmr/record.cgi", QString()},
        {siteUrlDefault(), "/", "zmr"},
    };
    QVERIFY(!rankingHost().isEmpty());
    for (const auto& row : rows) {
        const QUrl url(QString::fromStdString(row.address), QUrl::StrictMode);
        QVERIFY2(url.isValid(), row.address.c_str());
        QCOMPARE(url.scheme(), "http");
        QCOMPARE(url.host(), rankingHost().toLower());
        QCOMPARE(url.port(), -1);
        QCOMPARE(url.path(), row.path);
        QCOMPARE(url.query(), row.query);
        QCOMPARE(url.userInfo(), QString());
    }
}

QTEST_GUILESS_MAIN(TestRankingRecord)
#include "tst_rankingrecord.moc"
