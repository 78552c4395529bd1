// SPDX-License-Identifier: MIT
// The flags the host's `admin list --flagged` puts on a verified game's answers: played through
// the game's model, each flag raised past its threshold and not short of it, and the same read
// back from the answers as a registration keeps them.

#include "ScriptedGame.h"

#include "base/GameUpload.h"
#include "server/admin/AnswerFlags.h"

#include <QTest>

namespace {

// A game of 90 answers at a human pace, right but for one in ten; incongruent questions (two
// in three) answered `slower` ms more slowly than congruent ones. The first `fast` answers
// come after `fastMs` instead.
GameResult game(double slower, int fast = 0, double fastMs = 60, int congruentEvery = 3) {
    GameScript script;
    for (int i = 0; i < 90; ++i) {
        const int word = i % 4;
        const bool congruent = i % congruentEvery == 0;
        const int colour = congruent ? word : (word + 1) % 4;
        const double ms = i < fast ? fastMs : 450 + (i * 37) % 200 + (congruent ? 0 : slower);
        script.answers.push_back({ms, i % 10 != 7, word, colour});
    }
    return playScriptedGame(script);
}

QList<int> kinds(const std::vector<AnswerFlag>& flags) {
    QList<int> out;
    for (const AnswerFlag& f : flags)
        out << int(f.kind);
    return out;
}

constexpr int kAnticipations = int(AnswerFlagKind::Anticipations);
constexpr int kWithinStep = int(AnswerFlagKind::WithinStep);
constexpr int kNoInterference = int(AnswerFlagKind::NoInterference);

} // namespace

class TestServerAnswerFlags : public QObject {
    Q_OBJECT
private slots:
    void flags_data();
    void flags();
    void storedAnswers();
};

void TestServerAnswerFlags::flags_data() {
    QTest::addColumn<GameResult>("game");
    QTest::addColumn<QList<int>>("flags");
    QTest::addColumn<QString>("text"); // the first flag's words, with its figure

    QTest::newRow("a reader's game") << game(120) << QList<int>{} << QString();
    // More than a tenth under 100 ms: pressed before the question could be told apart.
    QTest::newRow("10 of 90 anticipated")
        << game(120, 10) << QList<int>{kAnticipations}
        << QStringLiteral("anticipations 11% (10 of 90 answers under 100 ms)");
    QTest::newRow("9 of 90 anticipated") << game(120, 9) << QList<int>{} << QString();
    QTest::newRow("99 ms is still anticipated")
        << game(120, 12, 99) << QList<int>{kAnticipations}
        << QStringLiteral("anticipations 13% (12 of 90 answers under 100 ms)");
    QTest::newRow("100 ms is a reaction") << game(120, 12, 100) << QList<int>{} << QString();
    // Within one step of the clock: more than a few.
    QTest::newRow("4 within a step") << game(120, 4, 5) << QList<int>{kWithinStep}
                                     << QStringLiteral("within a clock step: 4 answers");
    QTest::newRow("3 within a step") << game(120, 3, 5) << QList<int>{} << QString();
    QTest::newRow("both") << game(120, 20, 5) << QList<int>{kAnticipations, kWithinStep}
                          << QStringLiteral("anticipations 22% (20 of 90 answers under 100 ms)");
    // No slowing on incongruent questions.
    QTest::newRow("no interference")
        << game(0) << QList<int>{kNoInterference} << QStringLiteral("no interference: ");
    QTest::newRow("faster when they disagree")
        << game(-80) << QList<int>{kNoInterference} << QStringLiteral("no interference: -");
    QTest::newRow("slower by a little") << game(15) << QList<int>{} << QString();
    // Four congruent questions in all: too few for a median, so no flag either way.
    QTest::newRow("too few congruent answers") << game(-80, 0, 60, 23) << QList<int>{} << QString();
}

void TestServerAnswerFlags::flags() {
    QFETCH(GameResult, game);
    QFETCH(QList<int>, flags);
    QFETCH(QString, text);
    const std::vector<AnswerFlag> raised = answerFlags(game.answers);
    QCOMPARE(kinds(raised), flags);
    if (!flags.isEmpty())
        QVERIFY2(QString::fromStdString(raised.front().text).startsWith(text),
                 raised.front().text.c_str());
}

// As kept: the upload's bytes compressed. None kept, no flags; bytes that are no upload, or
// that would unpack to more than any upload, "unreadable".
void TestServerAnswerFlags::storedAnswers() {
    const GameResult anticipated = game(120, 20);
    const QByteArray kept = qCompress(encodeUpload(uploadOf(anticipated, "RECORD")));
    QCOMPARE(kinds(storedAnswerFlags(kept)), kinds(answerFlags(anticipated.answers)));
    QCOMPARE(kinds(storedAnswerFlags(qCompress(encodeUpload(uploadOf(game(120), "RECORD"))))),
             QList<int>{});
    QVERIFY(storedAnswerFlags({}).empty());
    const QList<int> unreadable{int(AnswerFlagKind::Unreadable)};
    QCOMPARE(kinds(storedAnswerFlags(qCompress(QByteArray("ZMRA not an upload")))), unreadable);
    QCOMPARE(kinds(storedAnswerFlags(qCompress(QByteArray(kMaxUploadBytes + 1, 'Z')))), unreadable);
    QCOMPARE(kinds(storedAnswerFlags(QByteArray("\x00\x00", 2))), unreadable);
}

QTEST_GUILESS_MAIN(TestServerAnswerFlags)
#include "tst_serveranswerflags.moc"
