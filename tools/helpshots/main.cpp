// SPDX-License-Identifier: MIT
// Takes the pictures of the game's windows that the help shows, from the real windows: the main
// window between games and during a game, the results dialog of a finished one-minute game with
// a new high score, and the registration dialog opened from it. They are written as PNG files
// into the folder given on the command line, by default the help's images folder.
//
//     helpshots [folder]
//
// Runs best on Qt's offscreen platform (the reshoot script beside it sets that up). The game's
// clock, random seed and program folder are replaced, and one whole game is played by the
// engine itself, so every run plays the same game and takes the same pictures.

#include "forms/Application.h"
#include "forms/Seams.h"
#include "game/GameUnit.h"
#include "probe/GameFormProbe.h"
#include "register/RecordUnit.h"
#include "results/ScoreUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>

namespace {

constexpr std::int64_t kMsNs = 1'000'000;

// The game as it is played for the pictures: the gaps between answers in milliseconds, taken
// in turn, and every how many answers one is given wrong.
constexpr std::array kAnswerGapsMs{820, 640, 710, 930, 580, 760, 690, 1040, 620, 700, 660, 880};
constexpr int kWrongEvery = 17;
// The moment of the picture during the game, in clock ticks (26 seconds in).
constexpr int kPlayingTick = 104;
// The high scores as the player has them before this game: the game beats the first.
constexpr int kHiScore4Before = 52;
constexpr int kHiScore3Before = 61;

QString outputFolder;
bool failed = false;

void save(QWidget& window, const char* name) {
    // Layouts and label sizes settle through posted events; timers are left alone, so that no
    // clock tick of the game runs behind the player's back.
    QCoreApplication::sendPostedEvents();
    const QString path = QDir(outputFolder).filePath(QString::fromLatin1(name));
    QImageWriter writer(path, "png");
    if (!writer.write(window.grab().toImage().convertToFormat(QImage::Format_RGB32))) {
        std::fprintf(stderr, "helpshots: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        failed = true;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// The draws of a question chosen for a picture.
std::deque<std::uint32_t> draws;

void answer(const GameFormProbe& game, int number) {
    const bool agree = game.model().question().congruent();
    const bool wrong = number % kWrongEvery == kWrongEvery - 1;
    game.answer(agree != wrong ? AnswerKey::Enter : AnswerKey::Space);
}

} // namespace

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    theApplication->initialize();
    theApplication->setTitle(QStringLiteral("Zanmira!"));

    outputFolder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(HELPSHOTS_DEFAULT_OUTPUT);
    if (!QDir().mkpath(outputFolder)) {
        std::fprintf(stderr, "helpshots: cannot make the folder %s\n", qPrintable(outputFolder));
        return 1;
    }

    // A program folder of its own, so that no score file of the player's is read or written.
    QTemporaryDir programFolder;
    std::int64_t now = 1'000'000'000;
    ServiceSeams& services = ::services();
    services.executablePath = [&] { return programFolder.filePath(QStringLiteral("zanmira")); };
    services.monotonicNs = [&] { return now; };
    services.calendarSeconds = [] { return std::int64_t(1'767'225'600); };
    services.timeOfDay = [] { return QTime(21, 30, 15); };
    services.openAddress = [](QObject*, const QString&) {};
    formServices().messageBox = [](const MessageBoxRequest&) { return int(MrOk); };
    formServices().modal = [](TForm& form) {
        QApplication::setActiveWindow(&form);
        if (auto* results = qobject_cast<TScoreForm*>(&form)) {
            save(*results, "results.png");
            // The registration dialog, opened as the player opens it from here.
            results->findChild<QAbstractButton*>(QStringLiteral("BtnRecordToRanking"))->click();
        } else if (auto* record = qobject_cast<TRecordForm*>(&form)) {
            save(*record, "register.png");
        }
    };
    // The game's own generator draws, but where a picture asks for a question of its choice.
    const auto ownDraws = [&] { services.nextRandom = nullptr; };
    const auto drawNext = [&](std::initializer_list<std::uint32_t> values) {
        draws.assign(values);
        services.nextRandom = [] {
            const std::uint32_t value = draws.front();
            draws.pop_front();
            return value;
        };
    };

    TGameForm window(nullptr);
    const GameFormProbe game(window);
    // The name remembered from an earlier registration; no URL (it may be left out).
    ScoreData scores = game.scores();
    scores.userName = "Reiko-7";
    game.setScores(scores);
    window.show();
    scores = game.scores();
    scores.hiScore4 = kHiScore4Before;
    scores.hiScore3 = kHiScore3Before;
    game.setScores(scores);
    game.showHiScores();
    QApplication::setActiveWindow(&window);
    save(window, "main-idle.png");

    // One whole one-minute game in the four-colour mode, answered at a player's pace.
    game.startGame();
    const std::int64_t start = now;
    std::int64_t nextAnswer = start + kAnswerGapsMs[0] * kMsNs;
    const std::int64_t pictureAt = start + kPlayingTick * 250 * kMsNs;
    int answers = 0;
    for (int tick = 1; tick <= game.model().limitTicks(); ++tick) {
        const std::int64_t tickAt = start + tick * 250 * kMsNs;
        while (nextAnswer < tickAt) {
            now = nextAnswer;
            const std::int64_t following =
                nextAnswer + kAnswerGapsMs[(answers + 1) % kAnswerGapsMs.size()] * kMsNs;
            // The question on screen in the picture of the game: the word "青" in red, word and
            // colour disagree and the player should press Space.
            if (now < pictureAt && following >= pictureAt)
                drawNext({1, 0});
            answer(game, answers++);
            ownDraws();
            nextAnswer = following;
        }
        now = tickAt;
        // The last tick ends the game and opens the results dialog, whose pictures the modal
        // service above takes.
        game.tickGameClock();
        if (tick == kPlayingTick)
            save(window, "main-playing.png");
    }

    // Not closed (closing would write a score file): the window goes with the end of main().
    return failed ? 1 : 0;
}
