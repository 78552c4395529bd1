// SPDX-License-Identifier: MIT
// What the ranking site believes of a game: the scores its answers can give, its answers sent
// as bytes and read back strictly, replayed against its record and against the seed it was
// dealt, and the interference they show.

#include "ScriptedGame.h"

#include "base/GameReplay.h"
#include "base/GameUpload.h"
#include "base/Interference.h"
#include "base/QuestionDraws.h"
#include "base/ScoreRange.h"

#include <QTest>
#include <limits>

// Drives the upload, replay, score range and interference code directly, with no window, site or
// network. Most cases start from one scripted game: it is turned into an upload, encoded and
// decoded, or replayed and compared with its record, and then one value is altered to see which
// problem is reported. The expected problem matters as much as the refusal, since it shows which
// check caught the change. Declaring the two enums as metatypes lets them be columns of the data
// tables.
Q_DECLARE_METATYPE(UploadProblem)
Q_DECLARE_METATYPE(ReplayProblem)

namespace {

// A one-minute game of 90 answers at a steady pace, one in ten wrong, both kinds of question.
GameResult honestGame(int gameKind = 4) {
    GameScript script;
    script.gameKind = gameKind;
    for (int i = 0; i < 90; ++i) {
        // A multiple of 3 makes word and colour agree; otherwise the colour is the next one,
        // wrapping within the kind. With gameKind 4, i = 3 gives 3 and 3, while i = 7 gives word 3
        // and colour 0.
        const int word = i % gameKind, colour = (i % 3 == 0) ? word : (word + 1) % gameKind;
        // The intervals run from 480 to 779 ms and add up to about 56.7 s, so the 90 answers fit
        // in the minute. Answers 7, 17 and so on to 87 are wrong, which makes 81 right and 9
        // wrong. Changing these numbers can push the game past its minute or alter the counts that
        // the tampering cases rely on.
        script.answers.push_back({double(480 + (i * 37) % 300), i % 10 != 7, word, colour});
    }
    return playScriptedGame(script);
}

DecodedRecord decoded(const std::string& record) {
    return decodeRecord(record);
}

} // namespace

// Qt Test runs a slot once for each row of the slot that has the same name plus _data, so such a
// pair must be renamed together.
class TestVerification : public QObject {
    Q_OBJECT
private slots:
    void scoreRange_data();
    void scoreRange();
    void uploadRoundTrip();
    void uploadRefused_data();
    void uploadRefused();
    void replayGivesTheRecord();
    void tampering_data();
    void tampering();
    void dealtQuestions();
    void interference_data();
    void interference();
};

void TestVerification::scoreRange_data() {
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("wrong");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("possible");
    // Right answers alone: worth at least R^2/60 up to 30 of them, R - 15 from there.
    QTest::newRow("597 right, 582") << 597 << 0 << 582 << true;
    // The least for 597 right answers is 597 - 15 = 582, so a score can be refused for being too
    // low as well as too high.
    QTest::newRow("597 right, 581") << 597 << 0 << 581 << false;
    QTest::newRow("597 right, 0") << 597 << 0 << 0 << false;
    QTest::newRow("300 right, 285") << 300 << 0 << 285 << true;
    QTest::newRow("300 right, 1") << 300 << 0 << 1 << false;
    // Both formulas for the least meet here: 30 * 30 / 60 = 15 and 30 - 15 = 15. This row and the
    // next would catch a slip at the changeover.
    QTest::newRow("30 right, 15") << 30 << 0 << 15 << true;
    QTest::newRow("30 right, 14") << 30 << 0 << 14 << false;
    QTest::newRow("10 right, 2 (1.67)") << 10 << 0 << 2 << true;
    QTest::newRow("10 right, 1") << 10 << 0 << 1 << false;
    QTest::newRow("1 right, 0 (1/60)") << 1 << 0 << 0 << true;
    QTest::newRow("nothing, 0") << 0 << 0 << 0 << true;
    QTest::newRow("nothing, 1") << 0 << 0 << 1 << false;
    // At most 62.5 a right answer, less what the wrong ones cost at the least: 5W^2/60 up to
    // 30 of them, 5W - 75 from there.
    QTest::newRow("1 right, 62") << 1 << 0 << 62 << true;
    QTest::newRow("1 right, 63") << 1 << 0 << 63 << true; // 62.5 rounds either way
    QTest::newRow("1 right, 64") << 1 << 0 << 64 << false;
    // The most is 62.5 - (5 * 100 - 75) = -362.5, so no positive score can be shown.
    QTest::newRow("1 right, 100 wrong, 10") << 1 << 100 << 10 << false;
    QTest::newRow("1 right, 599 wrong, 10") << 1 << 599 << 10 << false;
    QTest::newRow("8 right, 100 wrong, 75") << 8 << 100 << 75 << true; // 500 - 425
    QTest::newRow("8 right, 100 wrong, 76") << 8 << 100 << 76 << false;
    QTest::newRow("2 right, 30 wrong, 50") << 2 << 30 << 50 << true; // 125 - 75
    QTest::newRow("2 right, 30 wrong, 51") << 2 << 30 << 51 << false;
    // One wrong answer past the changeover, the linear cost applies: 5 * 31 - 75 = 80. At 30 wrong
    // both formulas give 75.
    QTest::newRow("2 right, 31 wrong, 45") << 2 << 31 << 45 << true; // 125 - 80
    QTest::newRow("2 right, 31 wrong, 46") << 2 << 31 << 46 << false;
    // A wrong answer within a step costs 5, in one step 312.5.
    QTest::newRow("60 right, 1 wrong, 0") << 60 << 1 << 0 << true;
    // The least is 72.5, which may be shown as 72, but 71 is out of reach.
    QTest::newRow("400 right, 1 wrong, 72") << 400 << 1 << 72 << true; // 385 - 312.5
    QTest::newRow("400 right, 1 wrong, 71") << 400 << 1 << 71 << false;
}

void TestVerification::scoreRange() {
    QFETCH(int, right);
    QFETCH(int, wrong);
    QFETCH(int, shown);
    QFETCH(bool, possible);
    QCOMPARE(possibleShownScore(shown, right, wrong), possible);
}

void TestVerification::uploadRoundTrip() {
    const GameResult game = honestGame();
    GameUpload upload = uploadOf(game, scriptedRecord(game), "ticket.token-_");
    const QByteArray bytes = encodeUpload(upload);
    QVERIFY(bytes.size() < 1000);
    // Starts at a value other than None, so the comparison below proves that a successful decode
    // writes None itself.
    UploadProblem problem = UploadProblem::Mark;
    const auto back = decodeUpload(bytes.toStdString(), &problem);
    QVERIFY(back);
    QCOMPARE(problem, UploadProblem::None);
    QCOMPARE(back->mode, 4);
    QCOMPARE(back->record, upload.record);
    QCOMPARE(back->ticket, upload.ticket);
    QCOMPARE(back->answers.size(), game.answers.size());
    for (std::size_t i = 0; i < game.answers.size(); ++i) {
        // Intervals travel as whole nanoseconds and must come back exactly, because the replay
        // computes the score from them again.
        QCOMPARE(back->answers[i].intervalNs, game.answers[i].intervalNs);
        QCOMPARE(back->answers[i].key, game.answers[i].key);
    }

    // The longest game fits the limit that the site puts on an upload.
    upload.record.assign(kMaxUploadRecord, 'P');
    upload.ticket.assign(kMaxUploadTicket, 'x');
    // Every field is at its largest at once, so the encoded size must equal kMaxUploadBytes
    // exactly. A wider field or a raised limit has to change that constant too.
    upload.answers.assign(kMaxUploadAnswers, {3, 3, AnswerKey::Space, kMaxUploadIntervalNs, 0});
    // Ticks are counted from the answer before, so with zeros elsewhere the last answer falls on
    // tick 239, the last one that is accepted.
    upload.answers.back().ticks = 239;
    const QByteArray longest = encodeUpload(upload);
    QCOMPARE(std::size_t(longest.size()), kMaxUploadBytes);
    QVERIFY(decodeUpload(longest.toStdString()));
}

void TestVerification::uploadRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<UploadProblem>("problem");
    GameUpload one;
    one.record = "PXKD";
    one.answers = {{1, 2, AnswerKey::Space, 700'000'000, 2}};
    const QByteArray good = encodeUpload(one); // head 11 bytes, then count 1 and the answer
    // Each call alters a fresh copy, so a row differs from the good upload in one byte only. The
    // offsets used below are 0 for the mark, 4 the version, 5 the mode, 6 the record's length, 7
    // its first character, 11 the ticket's length, 12 the count and 13 the first answer. They
    // shift if the record above changes length.
    const auto with = [&good](int at, char byte) {
        QByteArray b = good;
        b[at] = byte;
        return b;
    };
    QTest::newRow("empty") << QByteArray() << UploadProblem::Truncated;
    QTest::newRow("mark") << with(0, 'X') << UploadProblem::Mark;
    QTest::newRow("version") << with(4, 2) << UploadProblem::Version;
    QTest::newRow("mode 5") << with(5, 5) << UploadProblem::Mode;
    QTest::newRow("no record") << with(6, 0) << UploadProblem::Record;
    QTest::newRow("record with a blank") << with(7, ' ') << UploadProblem::Record;
    // The length byte promises 100 bytes of ticket where only the count and one answer follow.
    QTest::newRow("ticket past the end") << with(11, 100) << UploadProblem::Truncated;
    QTest::newRow("answer bits") << with(13, char(0x21)) << UploadProblem::Answer;
    QTest::newRow("cut in an answer") << good.left(good.size() - 2) << UploadProblem::Truncated;
    QTest::newRow("trailing") << good + QByteArray(1, 0) << UploadProblem::Trailing;
    QTest::newRow("huge") << QByteArray(int(kMaxUploadBytes) + 1, 'A') << UploadProblem::Size;

    GameUpload many = one;
    // The encoder writes what it is given, even beyond the limits, which is how this and the
    // following rows get invalid uploads to decode.
    many.answers.assign(kMaxUploadAnswers + 1, {0, 0, AnswerKey::Enter, 100'000'000, 0});
    QTest::newRow("601 answers") << encodeUpload(many) << UploadProblem::Count;
    GameUpload late = one;
    // 200 + 40 = 240, one past the last tick, although each value alone would be accepted.
    late.answers = {{0, 0, AnswerKey::Enter, 1, 200}, {0, 0, AnswerKey::Enter, 1, 40}};
    QTest::newRow("answer at the end") << encodeUpload(late) << UploadProblem::Ticks;
    // Ticks that would take the sum past an int are refused before they are added.
    GameUpload ages = one;
    ages.answers.push_back({0, 0, AnswerKey::Enter, 1, std::numeric_limits<int>::max()});
    QTest::newRow("ticks past an int") << encodeUpload(ages) << UploadProblem::Ticks;
    GameUpload slow = one;
    slow.answers[0].intervalNs = kMaxUploadIntervalNs + 1;
    QTest::newRow("interval over an hour") << encodeUpload(slow) << UploadProblem::Interval;
    // 1 written in two bytes: a number never takes more bytes than it needs.
    QByteArray padded = good;
    // 0x81 carries the low bits 1 and says that another byte follows; 0x00 adds nothing. The value
    // is still 1, but allowing it would give one game several encodings.
    padded.replace(12, 1, QByteArray("\x81\x00", 2));
    QTest::newRow("overlong count") << padded << UploadProblem::Count;
}

void TestVerification::uploadRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(UploadProblem, problem);
    // Starts at None, which no row expects, so a decoder that refuses without giving its reason
    // fails the comparison.
    UploadProblem found = UploadProblem::None;
    QVERIFY(!decodeUpload(bytes.toStdString(), &found));
    QCOMPARE(found, problem);
}

void TestVerification::replayGivesTheRecord() {
    // Mode 3 has its own range of words and colours, so both kinds must survive the trip through
    // the upload.
    for (const int mode : {4, 3}) {
        const GameResult game = honestGame(mode);
        const std::string record = scriptedRecord(game);
        const GameUpload upload = uploadOf(game, record);
        const ReplayedGame replayed = replayUpload(upload);
        QCOMPARE(replayed.game.score, game.score); // the same arithmetic, to the last bit
        QCOMPARE(replayed.game.success, game.success);
        QCOMPARE(compareWithRecord(upload, replayed, decoded(record)), ReplayProblem::None);
        // Ties the two checks together: a score that the replay arrives at must also lie in the
        // range allowed for its counts.
        QVERIFY(possibleShownScore(replayed.shownScore, game.success, game.failer));
    }
}

void TestVerification::tampering_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<ReplayProblem>("problem");
    QTest::newRow("one interval shorter") << 0 << ReplayProblem::Score;
    QTest::newRow("one key flipped") << 1 << ReplayProblem::Counts;
    QTest::newRow("green in mode 3") << 2 << ReplayProblem::Question;
    QTest::newRow("another game's record") << 3 << ReplayProblem::Counts;
    QTest::newRow("an answer held back past the label") << 4 << ReplayProblem::Speed;
    QTest::newRow("a minute and more of answers") << 5 << ReplayProblem::Length;
}

void TestVerification::tampering() {
    QFETCH(int, change);
    QFETCH(ReplayProblem, problem);
    const int mode = change == 2 ? 3 : 4;
    const GameResult game = honestGame(mode);
    std::string record = scriptedRecord(game);
    GameUpload upload = uploadOf(game, record);
    // Answer 10 is a right one of 550 ms, with word 2 and colour 3 in mode 4, or word 1 and colour
    // 2 in mode 3. The cases depend on this.
    UploadedAnswer& a = upload.answers[10];
    switch (change) {
    case 0:
        a.intervalNs = 100'000'000; // worth 10 where it was worth about 2
        break;
    case 1:
        // The right answer becomes a wrong one, so 81 right and 9 wrong turn into 80 and 10.
        a.key = a.key == AnswerKey::Enter ? AnswerKey::Space : AnswerKey::Enter;
        break;
    case 2:
        // Mode 3 uses only 0 to 2.
        a.colour = 3;
        break;
    case 3: {
        GameScript other;
        other.answers.assign(40, {700, true, 0, 0});
        // Only the record compared against is replaced; the upload keeps its 90 answers, against
        // 40 in the other game.
        record = scriptedRecord(playScriptedGame(other));
        break;
    }
    case 4:
        // Moves the last answer to tick 239 without touching its interval, so the counts and the
        // score still agree and only the speed gives the change away.
        upload.answers.back().ticks += 239 - game.answers.back().tick;
        break;
    case 5:
        // One interval of 60.55 s is still under the hour that decoding allows, so the replay has
        // to notice that the game is too long.
        a.intervalNs += 60'000'000'000;
        break;
    }
    QCOMPARE(compareWithRecord(upload, replayUpload(upload), decoded(record)), problem);
}

void TestVerification::dealtQuestions() {
    // Puts the services back when the test ends, so the stopped clock below does not leak into
    // other tests.
    const ScopedServices restore;
    services().monotonicNs = [] { return std::int64_t(0); };
    const std::uint32_t seed = 0xC0FFEE;
    GameModel model;
    model.reset();
    model.start(3, seed);
    for (int i = 0; i < 50; ++i)
        model.answer(i % 2 ? AnswerKey::Enter : AnswerKey::Space);
    GameUpload upload = uploadOf(model.result(), "PXKD");
    // The answers were given without regard to the question, so the match rests on the words and
    // colours alone.
    QVERIFY(questionsFollowSeed(upload, seed));
    QVERIFY(!questionsFollowSeed(upload, seed + 1));
    // Changes only the last of the 50 answers, to another word valid in mode 3, so a check that
    // stopped early would miss it.
    upload.answers[49].word = (upload.answers[49].word + 1) % 3;
    QVERIFY(!questionsFollowSeed(upload, seed));
}

void TestVerification::interference_data() {
    QTest::addColumn<QList<double>>("congruent");
    QTest::addColumn<QList<double>>("incongruent");
    QTest::addColumn<double>("expected"); // NaN: none
    const double none = std::nan("");
    // The middle of the five is 540; the six have the mean of 650 and 700, which is 675. The
    // difference is 135.
    QTest::newRow("medians") << QList<double>{500, 520, 540, 560, 580}
                             << QList<double>{600, 620, 650, 700, 900, 950} << 135.0;
    QTest::newRow("four congruent")
        << QList<double>{500, 520, 540, 560} << QList<double>{600, 620, 650, 700, 900} << none;
    // 149, 10 and 5 ms are dropped, leaving medians of 540 and 650.
    QTest::newRow("fast answers left out") << QList<double>{500, 520, 540, 560, 580, 149, 10, 5}
                                           << QList<double>{600, 620, 650, 700, 900} << 110.0;
    // Dropping 149 leaves four congruent answers, and five of each kind are needed. The limit
    // applies after the fast ones are gone.
    QTest::newRow("only four left")
        << QList<double>{500, 520, 540, 560, 149} << QList<double>{600, 620, 650, 700, 900} << none;
    QTest::newRow("faster on incongruent") << QList<double>{700, 700, 700, 700, 700}
                                           << QList<double>{600, 600, 600, 600, 600} << -100.0;
}

void TestVerification::interference() {
    QFETCH(QList<double>, congruent);
    QFETCH(QList<double>, incongruent);
    QFETCH(double, expected);
    std::vector<AnswerRecord> answers;
    const auto add = [&answers](double ms, bool agree, bool correct) {
        AnswerRecord r;
        r.congruent = agree;
        r.correct = correct;
        r.intervalMs = ms;
        r.withinStep = ms < 16;
        answers.push_back(r);
    };
    for (double ms : congruent)
        add(ms, true, true);
    for (double ms : incongruent)
        add(ms, false, true);
    // If these counted, the "medians" row would give 700 - 550 = 150 instead of 135, and "four
    // congruent" would reach five.
    add(3000, false, false); // wrong answers never count
    add(3000, true, false);
    const auto found = interferenceMs(answers);
    // NaN equals nothing, itself included, so the missing result is recognised with isnan and
    // never compared as a number.
    QCOMPARE(found.has_value(), !std::isnan(expected));
    if (found)
        QCOMPARE(*found, expected);
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestVerification)
#include "tst_verification.moc"
