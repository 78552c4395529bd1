// SPDX-License-Identifier: MIT
// The registration as the site reads it: the request as browsers send the game's address,
// decoded, checked against what an honest one-minute game can send, and stored exactly once or
// not at all.

#include "ServerTestSupport.h"
#include "server/RegistrationRequest.h"
#include "server/Template.h"

#include <QCoreApplication>

Q_DECLARE_METATYPE(RegistrationProblem)

namespace {

const std::string kGood = Record(120, 95, 3);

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

    row("name with a % that is no escape", g + "&4&Bob-42%&", P::None, 4, "Bob-42%", "");
    row("name of %-escapes, as typed", g + "&4&%E5%A4%AA&", P::None, 4, "%E5%A4%AA", "");
    row("name of 15", g + "&4&ABCDEFGHIJKLMNO&", P::None, 4, "ABCDEFGHIJKLMNO", "");
    row("name of 16", g + "&4&ABCDEFGHIJKLMNOP&", P::Name);
    row("empty name", g + "&4&&http://a.jp/", P::Name);
    row("name in raw UTF-8", g + "&4&\xE5\xA4\xAA&", P::Name);
    row("name in raw code page 932", g + "&4&\x91\xBE&", P::Name);
    row("name with a blank", g + "&4&Ta%20ro&", P::None, 4, "Ta%20ro", "");
    row("name with a plus", g + "&4&Ta+ro&", P::Name);

    row("mode 0", g + "&0&Taro&", P::Mode);
    row("mode 7", g + "&7&Taro&", P::Mode);
    row("mode 04", g + "&04&Taro&", P::Mode);
    row("three fields", g + "&4&Taro", P::Fields);
    row("one field", g, P::Fields);

    row("lower-case letters", QByteArray::fromStdString(g).toLower().toStdString() + "&4&Taro&",
        P::Record);
    {
        // A sixth field: the record's "/" stands for its letter.
        const std::string slash = Scramble("/");
        row("six fields", g + slash + Scramble("1") + "&4&Taro&", P::Record);
    }
    row("plain digits", "120/1.66/95/3/123456&4&Taro&", P::Record);
    row("impossible speed", Record(120, 95, 3, QTime(1, 2, 3), "9.99") + "&4&Taro&", P::Speed);
    row("speed of eleven answers fewer", Record(120, 95, 3, QTime(1, 2, 3), "1.47") + "&4&Taro&",
        P::Speed);
    row("speed with a blank", Record(120, 95, 3, QTime(1, 2, 3), " 1.66") + "&4&Taro&", P::Speed);
    row("more than 10 points an answer", Record(951, 95, 3) + "&4&Taro&", P::Score);
    row("10 points an answer", Record(950, 95, 3) + "&4&Taro&", P::None, 4, "Taro", "");
    row("points lost without a wrong answer", Record(-1, 95, 0) + "&4&Taro&", P::Score);
    row("a negative score", Record(-40, 5, 9) + "&4&Taro&", P::None, 4, "Taro", "");
    row("no answers", Record(0, 0, 0) + "&4&Taro&", P::None, 4, "Taro", "");
    row("negative count", Record(0, -1, 1, QTime(1, 2, 3), "0.00") + "&4&Taro&", P::Counts);
}

void TestServerDecoder::decode() {
    QFETCH(QByteArray, query);
    QFETCH(RegistrationProblem, problem);
    const TRegistrationResult r = DecodeRegistration(query.toStdString());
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
    QVERIFY(r.registration.decoded.Valid);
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
    QCOMPARE(HonestSpeed(SpeedLabel(atTick239), answers), honest);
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
    QCOMPARE(QByteArray::fromStdString(PercentDecode(in.toStdString())), out);
}

void TestServerDecoder::gameByteLength() {
    QCOMPARE(GameByteLength("abc"), std::size_t(3));
    QCOMPARE(GameByteLength("表ソ"), std::size_t(4));
    // No code page 932 form: counted in UTF-8.
    QCOMPARE(GameByteLength("a\xF0\x9F\x98\x80"), std::size_t(5));
    QVERIFY(!IsUtf8("\xC0\xAF"));         // overlong
    QVERIFY(!IsUtf8("\xED\xA0\x80"));     // surrogate
    QVERIFY(!IsUtf8("\xF4\x90\x80\x80")); // beyond U+10FFFF
    QVERIFY(IsUtf8("\xF0\x9F\x98\x80"));
}

void TestServerDecoder::storedOnceOrNotAtAll_data() {
    decode_data();
}

void TestServerDecoder::storedOnceOrNotAtAll() {
    QFETCH(QByteArray, query);
    QFETCH(RegistrationProblem, problem);
    SiteFixture f;
    const THttpResponse r = f.Get("/soft/zmr/record.cgi?" + query.toStdString());
    const bool accepted = problem == RegistrationProblem::None;
    QCOMPARE(r.status, accepted ? 200 : 400);
    QCOMPARE(f.Rows(QStringLiteral("registration")), accepted ? 1 : 0);
    QCOMPARE(f.Rows(QStringLiteral("best")), accepted ? 3 : 0);
    QCOMPARE(f.Rows(QStringLiteral("rate_limit")), accepted ? 3 : 0); // address: minute, day; name
    if (accepted) {
        QVERIFY(Contains(r.body, "登録しました"));
    } else {
        QVERIFY(Contains(r.body, "登録できませんでした"));
        QVERIFY(Contains(r.body, HtmlEscape(ProblemText(problem))));
    }
}

void TestServerDecoder::otherKey() {
    // A server set up with another key reads records made with it, and no others.
    const auto key = RecordKey::Make(777777, "QWERTYUIOPAS");
    QVERIFY(key);
    const std::string own =
        BuildRecordText(QStringLiteral("10"), QStringLiteral("0.08"), QStringLiteral("5"),
                        QStringLiteral("0"), QTime(1, 2, 3), *key);
    QCOMPARE(DecodeRegistration(own + "&4&Taro&", *key).problem, RegistrationProblem::None);
    QCOMPARE(DecodeRegistration(kGood + "&4&Taro&", *key).problem, RegistrationProblem::Record);
}

QTEST_GUILESS_MAIN(TestServerDecoder)
#include "tst_serverdecoder.moc"
