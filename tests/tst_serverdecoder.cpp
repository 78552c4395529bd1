// SPDX-License-Identifier: MIT
// The registration as the site reads it: the request as browsers send the game's address,
// decoded, checked against what an honest one-minute game can send, and stored exactly once or
// not at all.

#include "ServerTestSupport.h"
#include "server/site/RegistrationRequest.h"
#include "server/site/Template.h"

#include <QCoreApplication>

Q_DECLARE_METATYPE(RegistrationProblem)

namespace {

const std::string kGood = record(120, 95, 3);

} // namespace

class TestServerDecoder : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void speedOfTheLastTick_data();
    void speedOfTheLastTick();
    void percentDecoding_data();
    void percentDecoding();
    void gameByteLength();
    void storedOnceOrNotAtAll_data();
    void storedOnceOrNotAtAll();
    void otherKey();
};

void TestServerDecoder::decode_data() {
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<RegistrationProblem>("problem");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("url");

    auto row = [](const char* tag, const std::string& query, RegistrationProblem problem,
                  int mode = 0, const std::string& name = {}, const QString& url = {}) {
        QTest::newRow(tag) << QByteArray::fromStdString(query) << problem << mode
                           << QByteArray::fromStdString(name) << url;
    };
    using P = RegistrationProblem;
    const std::string g = kGood;

    row("plain", g + "&4&Taro&http://example.jp/", P::None, 4, "Taro", "http://example.jp/");
    row("three colours", g + "&3&Taro&", P::None, 3, "Taro", "");
    row("empty URL", g + "&4&Taro&", P::None, 4, "Taro", "");
    row("URL in UTF-8", g + "&4&Taro&http://%E4%BE%8B%E3%81%88.jp/%E3%83%9A?q=%E3%81%82", P::None,
        4, "Taro", QStringLiteral("http://例え.jp/ペ?q=あ"));
    row("URL in code page 932", g + "&4&Taro&http://%97%E1.jp/%95%5C%83%5C", P::None, 4, "Taro",
        QStringLiteral("http://例.jp/表ソ"));
    row("URL as raw code page 932 bytes", g + "&4&Taro&http://x.jp/\x95\x5C", P::None, 4, "Taro",
        QStringLiteral("http://x.jp/表"));
    row("URL with & ? and blanks", g + "&4&Taro&http://a.jp/x?p=1&q=2%20r%20s&t", P::None, 4,
        "Taro", QStringLiteral("http://a.jp/x?p=1&q=2 r s&t"));
    row("URL with a lone %", g + "&4&Taro&http://a.jp/100%", P::None, 4, "Taro",
        QStringLiteral("http://a.jp/100%"));
    row("URL of 100 bytes", g + "&4&Taro&http://a.jp/" + std::string(88, 'u'), P::None, 4, "Taro",
        QStringLiteral("http://a.jp/") + QString(88, QLatin1Char('u')));
    row("URL of 101 bytes", g + "&4&Taro&http://a.jp/" + std::string(89, 'u'), P::UrlLength);
    {
        // Fifty kanji are 100 bytes in code page 932 (and 150 in UTF-8): what the game takes.
        std::string fifty, fiftyOne;
        for (int i = 0; i < 50; ++i)
            fifty += "%E8%A1%A8";
        fiftyOne = fifty + "%E8%A1%A8";
        row("50 kanji", g + "&4&Taro&" + fifty, P::None, 4, "Taro", QString(50, QChar(0x8868)));
        row("51 kanji", g + "&4&Taro&" + fiftyOne, P::UrlLength);
    }
    row("URL neither UTF-8 nor code page 932", g + "&4&Taro&http://a.jp/%FF%FE", P::UrlEncoding);
    row("URL with a line feed", g + "&4&Taro&http://a.jp/%0Ax", P::UrlCharacters);
    {
        // Characters that break a line or turn the direction of text, percent-encoded in UTF-8
        // as browsers send them, and their harmless neighbours.
        const struct {
            const char* tag;
            const char* escape;
            RegistrationProblem problem;
        } characters[] = {
            {"U+0080, first C1 control", "%C2%80", P::UrlCharacters},
            {"U+0085, next line", "%C2%85", P::UrlCharacters},
            {"U+009F, last C1 control", "%C2%9F", P::UrlCharacters},
            {"U+00A0, no-break space", "%C2%A0", P::None},
            {"U+2028, line separator", "%E2%80%A8", P::UrlCharacters},
            {"U+2029, paragraph separator", "%E2%80%A9", P::UrlCharacters},
            {"U+2027, hyphenation point", "%E2%80%A7", P::None},
            {"U+202A, left-to-right embedding", "%E2%80%AA", P::UrlDirection},
            {"U+202E, right-to-left override", "%E2%80%AE", P::UrlDirection},
            {"U+202F, narrow no-break space", "%E2%80%AF", P::None},
            {"U+2066, left-to-right isolate", "%E2%81%A6", P::UrlDirection},
            {"U+2069, pop directional isolate", "%E2%81%A9", P::UrlDirection},
            {"U+206A", "%E2%81%AA", P::None},
            {"U+200E, left-to-right mark", "%E2%80%8E", P::UrlDirection},
            {"U+200F, right-to-left mark", "%E2%80%8F", P::UrlDirection},
            {"U+061C, Arabic letter mark", "%D8%9C", P::UrlDirection},
            {"U+202E unencoded", "\xE2\x80\xAE", P::UrlDirection},
        };
        for (const auto& c : characters) {
            const std::string url = std::string("http://a.jp/") + c.escape + "gpj.exe";
            QString decoded;
            if (c.problem == P::None)
                decoded = QStringLiteral("http://a.jp/") +
                          QString::fromUtf8(percentDecode(c.escape)) + QStringLiteral("gpj.exe");
            row(c.tag, g + "&4&Taro&" + url, c.problem, 4, "Taro", decoded);
        }
    }

    row("name with a % that is no escape", g + "&4&Bob-42%&", P::None, 4, "Bob-42%", "");
    row("name of %-escapes, as typed", g + "&4&%E5%A4%AA&", P::None, 4, "%E5%A4%AA", "");
    row("name of 15", g + "&4&ABCDEFGHIJKLMNO&", P::None, 4, "ABCDEFGHIJKLMNO", "");
    row("name of 16", g + "&4&ABCDEFGHIJKLMNOP&", P::Name);
    row("empty name", g + "&4&&http://a.jp/", P::Name);
    row("name in raw UTF-8", g + "&4&\xE5\xA4\xAA&", P::Name);
    row("name in raw code page 932", g + "&4&\x91\xBE&", P::Name);
    row("name with a blank", g + "&4&Ta%20ro&", P::None, 4, "Ta%20ro", "");
    row("name with a plus", g + "&4&Ta+ro&", P::Name);
    row("name with a right-to-left override", g + "&4&Ta\xE2\x80\xAEro&", P::Name);

    row("mode 0", g + "&0&Taro&", P::Mode);
    row("mode 7", g + "&7&Taro&", P::Mode);
    row("mode 04", g + "&04&Taro&", P::Mode);
    row("three fields", g + "&4&Taro", P::Fields);
    row("one field", g, P::Fields);

    row("lower-case letters", QByteArray::fromStdString(g).toLower().toStdString() + "&4&Taro&",
        P::Record);
    {
        // A sixth field: the record's "/" stands for its letter.
        const std::string slash = scramble("/");
        row("six fields", g + slash + scramble("1") + "&4&Taro&", P::Record);
    }
    row("plain digits", "120/1.66/95/3/123456&4&Taro&", P::Record);
    row("impossible speed", record(120, 95, 3, QTime(1, 2, 3), "9.99") + "&4&Taro&", P::Speed);
    row("speed of eleven answers fewer", record(120, 95, 3, QTime(1, 2, 3), "1.47") + "&4&Taro&",
        P::Speed);
    row("speed with a blank", record(120, 95, 3, QTime(1, 2, 3), " 1.66") + "&4&Taro&", P::Speed);
    row("more than 10 points an answer", record(951, 95, 3) + "&4&Taro&", P::Score);
    row("10 points an answer", record(950, 95, 3) + "&4&Taro&", P::None, 4, "Taro", "");
    row("no answers", record(0, 0, 0) + "&4&Taro&", P::None, 4, "Taro", "");

    // Forged records. At one answer every 0.1 s a minute holds 600 answers, 597 of them before
    // the last quarter second that the speed label leaves out.
    row("214748364 correct, 2147483640 points", record(2147483640, 214748364, 0) + "&4&Taro&",
        P::Pace);
    row("1000 answers of 10 points", record(10000, 1000, 0) + "&4&Taro&", P::Pace);
    row("600 answers, 597 counted",
        record(6000, 600, 0, QTime(1, 2, 3), speedLabel(597)) + "&4&Taro&", P::None, 4, "Taro", "");
    row("601 answers, 597 counted",
        record(6010, 601, 0, QTime(1, 2, 3), speedLabel(597)) + "&4&Taro&", P::Pace);
    row("598 counted before the last tick", record(5980, 598, 0) + "&4&Taro&", P::Pace);
    row("590 counted, 10 in the last tick",
        record(4000, 500, 100, QTime(1, 2, 3), speedLabel(590)) + "&4&Taro&", P::None, 4, "Taro",
        "");
    // The game offers no registration for a score below 0.
    row("bottom score with 100 wrong", record(-2147483647, 0, 100) + "&4&Taro&", P::LowScore);
    row("a negative score", record(-40, 5, 9) + "&4&Taro&", P::LowScore);
    row("points lost without a wrong answer", record(-1, 95, 0) + "&4&Taro&", P::LowScore);
    row("wrong answers only, shown as 0", record(0, 0, 3) + "&4&Taro&", P::LowScore);
    row("0 with a correct and a wrong answer", record(0, 1, 1) + "&4&Taro&", P::None, 4, "Taro",
        "");
    row("negative count", record(0, -1, 1, QTime(1, 2, 3), "0.00") + "&4&Taro&", P::Counts);
    // Scores that no game of these answers gives (base/ScoreRange.h has the rule; the edges
    // are tested there): 100 wrong answers cost at least 425, 597 right ones give at least 582.
    row("1 right, 100 wrong, 10 points",
        record(10, 1, 100, QTime(1, 2, 3), speedLabel(101)) + "&4&Taro&", P::Unplayable);
    row("597 right, 0 points", record(0, 597, 0, QTime(1, 2, 3), speedLabel(597)) + "&4&Taro&",
        P::Unplayable);
    row("597 right, 582 points", record(582, 597, 0, QTime(1, 2, 3), speedLabel(597)) + "&4&Taro&",
        P::None, 4, "Taro", "");
    row("300 right, 1 point, mode 3",
        record(1, 300, 0, QTime(1, 2, 3), speedLabel(300)) + "&3&Taro&", P::Unplayable);
}

void TestServerDecoder::decode() {
    QFETCH(QByteArray, query);
    QFETCH(RegistrationProblem, problem);
    const RegistrationResult r = decodeRegistration(query.toStdString());
    QCOMPARE(r.problem, problem);
    if (problem != RegistrationProblem::None) {
        QVERIFY(r.registration.name.empty());
        return;
    }
    QFETCH(int, mode);
    QFETCH(QByteArray, name);
    QFETCH(QString, url);
    QCOMPARE(r.registration.mode, mode);
    QCOMPARE(QByteArray::fromStdString(r.registration.name), name);
    QCOMPARE(QString::fromStdString(r.registration.url), url);
    QVERIFY(r.registration.decoded.valid);
}

void TestServerDecoder::speedOfTheLastTick_data() {
    QTest::addColumn<int>("answers");
    QTest::addColumn<int>("atTick239");
    QTest::addColumn<bool>("honest");

    QTest::newRow("all answers before tick 239") << 98 << 98 << true;
    QTest::newRow("three in the last quarter second") << 98 << 95 << true;
    QTest::newRow("ten in the last quarter second") << 98 << 88 << true;
    QTest::newRow("eleven") << 98 << 87 << false;
    QTest::newRow("more than were given") << 98 << 99 << false;
    QTest::newRow("none, one in the last tick") << 1 << 0 << true;
}

void TestServerDecoder::speedOfTheLastTick() {
    QFETCH(int, answers);
    QFETCH(int, atTick239);
    QFETCH(bool, honest);
    QCOMPARE(honestSpeed(speedLabel(atTick239), answers), honest);
}

void TestServerDecoder::percentDecoding_data() {
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("escapes") << QByteArray("a%41%2f%2F") << QByteArray("aA//");
    QTest::newRow("lone % at the end") << QByteArray("a%") << QByteArray("a%");
    QTest::newRow("% and one digit") << QByteArray("a%4") << QByteArray("a%4");
    QTest::newRow("% and no hex") << QByteArray("%zz%4g") << QByteArray("%zz%4g");
    QTest::newRow("escaped %") << QByteArray("%2541") << QByteArray("%41");
    QTest::newRow("plus stays") << QByteArray("a+b") << QByteArray("a+b");
}

void TestServerDecoder::percentDecoding() {
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QCOMPARE(QByteArray::fromStdString(percentDecode(in.toStdString())), out);
}

void TestServerDecoder::gameByteLength() {
    QCOMPARE(::gameByteLength("abc"), std::size_t(3));
    QCOMPARE(::gameByteLength("表ソ"), std::size_t(4));
    // No code page 932 form: counted in UTF-8.
    QCOMPARE(::gameByteLength("a\xF0\x9F\x98\x80"), std::size_t(5));
    QVERIFY(!isUtf8("\xC0\xAF"));         // overlong
    QVERIFY(!isUtf8("\xED\xA0\x80"));     // surrogate
    QVERIFY(!isUtf8("\xF4\x90\x80\x80")); // beyond U+10FFFF
    QVERIFY(isUtf8("\xF0\x9F\x98\x80"));
}

void TestServerDecoder::storedOnceOrNotAtAll_data() {
    decode_data();
}

void TestServerDecoder::storedOnceOrNotAtAll() {
    QFETCH(QByteArray, query);
    QFETCH(RegistrationProblem, problem);
    SiteFixture f;
    const HttpResponse r = f.get("/soft/zmr/record.cgi?" + query.toStdString());
    const bool accepted = problem == RegistrationProblem::None;
    QCOMPARE(r.status, accepted ? 200 : 400);
    QCOMPARE(f.rows(QStringLiteral("registration")), accepted ? 1 : 0);
    QCOMPARE(f.rows(QStringLiteral("best")), accepted ? 3 : 0);
    QCOMPARE(f.rows(QStringLiteral("rate_limit")), accepted ? 3 : 0); // address: minute, day; name
    if (accepted) {
        QVERIFY(contains(r.body, "登録しました"));
    } else {
        QVERIFY(contains(r.body, "登録できませんでした"));
        QVERIFY(contains(r.body, htmlEscape(problemText(problem))));
    }
}

void TestServerDecoder::otherKey() {
    // A server set up with another key reads records made with it, and no others.
    const auto key = RecordKey::make(777777, "QWERTYUIOPAS");
    QVERIFY(key);
    const std::string own =
        buildRecordText(QStringLiteral("10"), QStringLiteral("0.08"), QStringLiteral("5"),
                        QStringLiteral("0"), QTime(1, 2, 3), *key);
    QCOMPARE(decodeRegistration(own + "&4&Taro&", *key).problem, RegistrationProblem::None);
    QCOMPARE(decodeRegistration(kGood + "&4&Taro&", *key).problem, RegistrationProblem::Record);
}

QTEST_GUILESS_MAIN(TestServerDecoder)
#include "tst_serverdecoder.moc"
