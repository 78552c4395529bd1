// SPDX-License-Identifier: MIT
// The main window: its first picture, whole games played through the seams, the status
// formats, the states and their keys, and the attract cycle.

#include "GameWindowView.h"
#include "TestSupport.h"
#include "analysis/AnalysisWindow.h"
#include "base/StatusText.h"
#include "base/Version.h"
#include "forms/Application.h"
#include "game/GameUnit.h"
#include "results/ScoreUnit.h"

#include <QFile>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStyle>
#include <cmath>
#include <memory>

namespace {

bool shown(const QWidget* w) {
    return !w->isHidden();
}

} // namespace

class TestGame : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedFormServices> services_;
    std::unique_ptr<ProgramFolder> folder_;
    FakeClock clock_;
    int resultsShown_ = 0;
    QStringList boxes_;
    int boxAnswer_ = mrNo;

    std::unique_ptr<TGameForm> form_;
    std::unique_ptr<GameWindowView> view_;

    GameWindowView* game() const { return view_.get(); }
    void openWindow() {
        form_ = std::make_unique<TGameForm>(nullptr);
        view_ = std::make_unique<GameWindowView>(form_.get());
        form_->show();
    }

    // Starts a game and moves the clock by the given milliseconds.
    void start() {
        QTest::keyClick(form_.get(), Qt::Key_Return);
        QVERIFY(game()->gameClock()->Enabled());
    }
    void answerAfter(double ms, bool correct) {
        clock_.advanceMs(ms);
        const bool agree = game()->game().question().congruent();
        game()->probe.answer(agree == correct ? AnswerKey::Enter : AnswerKey::Space);
    }
    // Plays a game to the given score: whole points one second apart, then the rest. Right
    // answers earn 1 / seconds, wrong ones cost 5 / seconds.
    void playToScore(double score) {
        start();
        const bool right = score >= 0;
        double rest = std::abs(score) / (right ? 1.0 : 5.0);
        for (; rest >= 1.0; rest -= 1.0)
            answerAfter(1000, right);
        if (rest > 0)
            answerAfter(1000 / rest, right);
    }
    void playCounts(int success, int failer) {
        start();
        for (int i = 0; i < success; ++i)
            answerAfter(1000, true);
        for (int i = 0; i < failer; ++i)
            answerAfter(1000, false);
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            game()->probe.tickGameClock();
    }

private slots:
    void init();
    void cleanup();

    void firstPicture();
    void resetTwiceLeavesSamePicture();
    void oneMinuteGame();
    void answerShown_data();
    void answerShown();
    void scoreFormat_data();
    void scoreFormat();
    void hitRate_data();
    void hitRate();
    void threeColourModeNeverShowsGreen();
    void modeIsTakenAtStart();
    void stateTable();
    void debugSkip_data();
    void debugSkip();
    void debugSkipBetweenGames();
    void lastTickComesOnTime_data();
    void lastTickComesOnTime();
    void gameTimeChoice();
    void keysBetweenAndDuringGames();
    void keysAfterAMenuCloses_data();
    void keysAfterAMenuCloses();
    void keysBelongToAnOpenMenu_data();
    void keysBelongToAnOpenMenu();
    void menuCommandsLeaveTheClockRunning();
    void attractCyclePass();
    void attractCycleResumesAfterAbort();
    void closingDuringGameWritesScores();
    void clearHighScores_data();
    void clearHighScores();
    void analysisOfTheLastGame();
};

void TestGame::init() {
    services_ = std::make_unique<ScopedFormServices>();
    folder_ = std::make_unique<ProgramFolder>();
    Services().calendarSeconds = [] { return std::int64_t(1'700'000'000); };
    clock_ = FakeClock{};
    clock_.install();
    resultsShown_ = 0;
    boxes_.clear();
    boxAnswer_ = mrNo;
    FormServices().modal = [this](TForm& form) {
        if (qobject_cast<TScoreForm*>(&form))
            ++resultsShown_;
    };
    FormServices().messageBox = [this](const MessageBoxRequest& r) {
        boxes_ << r.Caption;
        return boxAnswer_;
    };
    Services().openAddress = [](QObject*, const QString&) {};
    openWindow();
    QApplication::setActiveWindow(form_.get());
}

void TestGame::cleanup() {
    view_.reset();
    form_.reset();
    services_.reset();
    folder_.reset();
}

void TestGame::firstPicture() {
    GameWindowView* g = game();
    QCOMPARE(g->CharLabel->Caption(), QString());
    QVERIFY(shown(g->PanelMsg));
    QCOMPARE(g->LabelScore->Caption(), QStringLiteral("  0"));
    QCOMPARE(g->LabelSuccess->Caption(), QStringLiteral("0"));
    QCOMPARE(g->LabelFailer->Caption(), QStringLiteral("0"));
    QCOMPARE(g->LabelPercent->Caption(), QStringLiteral("---%"));
    QCOMPARE(g->LabelSpeed->Caption(), QStringLiteral("0.00"));
    QCOMPARE(g->LabelNowSpeed->Caption(), QStringLiteral("0.00"));
    QCOMPARE(g->LabelLimitTime->Caption(), QStringLiteral("残り: 0秒"));
    QCOMPARE(g->cbGameTime->currentText(), QStringLiteral("1"));
    QVERIFY(g->rbMode4->isChecked());
    QCOMPARE(g->LabelHiScore4->Caption(), QStringLiteral("0"));
    QCOMPARE(g->LabelHiScore3->Caption(), QStringLiteral("0"));
    QVERIFY(!shown(g->LabelRecordGuide));
    QVERIFY(!shown(g->PanelHideScore));
    QVERIFY(g->attractTimer()->Enabled());
    QVERIFY(!g->gameClock()->Enabled());
    QCOMPARE(g->game().limitTicks(), 240);
    QCOMPARE(g->ProgressBar->maximum(), 240);
    QCOMPARE(g->form->Client()->size(), QSize(622, 404));
    QCOMPARE(g->form->windowTitle(),
             QStringLiteral("脳を鍛える！ザンミラ Zanmira !!!   Ver ") + ProgramVersion());
    QVERIFY(!(g->form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(g->probe.site().ranking.starts_with("http://"));
    QVERIFY(g->probe.site().ranking.ends_with("/soft/zmr/ranking.cgi"));
    QVERIFY(g->probe.site().record.ends_with("/soft/zmr/record.cgi"));
    QVERIFY(g->probe.site().site.ends_with("/?zmr"));
    // The rules' hint shows the style's information icon (there is no icon theme here).
    const QImage hint = g->ImageHint->Picture().toImage();
    QVERIFY(!hint.isNull());
    QCOMPARE(hint,
             g->form->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32).toImage());
}

void TestGame::resetTwiceLeavesSamePicture() {
    GameWindowView* g = game();
    const QString before = g->LabelScore->Caption() + g->LabelPercent->Caption();
    QVERIFY(g->ActionReset->Execute());
    QCOMPARE(g->LabelScore->Caption() + g->LabelPercent->Caption(), before);
    QVERIFY(shown(g->PanelMsg));
    QVERIFY(shown(g->ImageHint));
}

void TestGame::oneMinuteGame() {
    GameWindowView* g = game();
    start();
    QVERIFY(!g->CharLabel->Caption().isEmpty());
    answerAfter(1000, true); // a right answer after one second
    QCOMPARE(g->game().score(), 1.0);
    tick();
    QCOMPARE(g->LabelLimitTime->Caption(), QStringLiteral("残り: 59秒"));
    QCOMPARE(g->LabelSpeed->Caption(), QStringLiteral("0.00"));
    tick(2);
    QCOMPARE(g->LabelSpeed->Caption(), QStringLiteral("0.00")); // ticks 1 to 3 keep it
    tick();
    QCOMPARE(g->LabelSpeed->Caption(), QStringLiteral("1.00")); // 1 answer in 1 s
    answerAfter(500, false);
    QCOMPARE(g->LabelNowSpeed->Caption(), QStringLiteral("2.00"));
    tick(232); // up to tick 236
    QCOMPARE(g->LabelLimitTime->Caption(), QStringLiteral("残り: 1秒"));
    tick();
    QCOMPARE(g->LabelLimitTime->Caption(), QStringLiteral("残り: 0秒"));
    tick(2);
    QCOMPARE(resultsShown_, 0);
    tick(); // tick 240 ends the game inside the tick
    QCOMPARE(resultsShown_, 1);
    QVERIFY(!g->gameClock()->Enabled());
    QCOMPARE(g->ProgressBar->value(), 240);
    // After the dialog the same tick writes the average over all 60 seconds.
    QCOMPARE(g->LabelSpeed->Caption(), QString::asprintf("%3.2f", 2.0 / 60));
    QCOMPARE(g->LabelNowSpeed->Caption(), QStringLiteral("0.00"));
    QCOMPARE(g->CharLabel->Caption(), QString());
    QVERIFY(shown(g->PanelMsg));
    QVERIFY(!g->attractTimer()->Enabled()); // the banner stands still until the next start or reset
    QVERIFY(g->ActionStart->Enabled());
    // Enter starts the next game at once and clears the numbers.
    start();
    QCOMPARE(g->LabelSuccess->Caption(), QStringLiteral("0"));
    QCOMPARE(g->ProgressBar->value(), 0);
}

// The scoring itself is the model's (tst_gamemodel); the window shows what the model says.
void TestGame::answerShown_data() {
    QTest::addColumn<double>("ms");
    QTest::addColumn<bool>("correct");
    QTest::addColumn<QString>("nowSpeed");
    QTest::newRow("half second right") << 500.0 << true << "2.00";
    QTest::newRow("half second wrong") << 500.0 << false << "2.00";
    QTest::newRow("16 ms, two-digit speed") << 16.0 << true << "62.50";
    QTest::newRow("within a step of the clock") << 15.9 << true << "---";
}

void TestGame::answerShown() {
    QFETCH(double, ms);
    QFETCH(bool, correct);
    QFETCH(QString, nowSpeed);
    start();
    answerAfter(ms, correct);
    const GameModel& model = game()->game();
    QCOMPARE(model.successCount() + model.failerCount(), 1);
    QCOMPARE(game()->LabelNowSpeed->Caption(), nowSpeed);
    QCOMPARE(game()->LabelScore->Caption(), ScoreText(model.score()));
    QCOMPARE(game()->LabelSuccess->Caption(), QString::number(model.successCount()));
    QCOMPARE(game()->LabelFailer->Caption(), QString::number(model.failerCount()));
}

void TestGame::scoreFormat_data() {
    QTest::addColumn<double>("score");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    const QColor blue(0, 0, 255), red(255, 0, 0);
    QTest::newRow("zero") << 0.0 << "  0" << blue;
    QTest::newRow("just below zero") << -0.3 << " -0" << red;
    QTest::newRow("minus 12.6") << -12.6 << "-13" << red;
    QTest::newRow("72") << 72.4 << " 72" << blue;
    QTest::newRow("four digits") << 1234.4 << "1234" << blue;
}

void TestGame::scoreFormat() {
    QFETCH(double, score);
    QFETCH(QString, text);
    QFETCH(QColor, color);
    playToScore(score);
    QCOMPARE(game()->LabelScore->Caption(), text);
    QCOMPARE(FontColor(game()->LabelScore), color);
}

void TestGame::hitRate_data() {
    QTest::addColumn<int>("success");
    QTest::addColumn<int>("failer");
    QTest::addColumn<QString>("text");
    QTest::newRow("one right") << 1 << 0 << "100%";
    QTest::newRow("one wrong") << 0 << 1 << "0%";
    QTest::newRow("none") << 0 << 0 << "---%";
    QTest::newRow("two of three") << 2 << 1 << "66%";
    QTest::newRow("199 of 200") << 199 << 1 << "99%";
}

void TestGame::hitRate() {
    QFETCH(int, success);
    QFETCH(int, failer);
    QFETCH(QString, text);
    playCounts(success, failer);
    QCOMPARE(game()->LabelPercent->Caption(), text);
    // The self-sizing label keeps its right edge.
    QCOMPARE(game()->LabelPercent->geometry().right(), 24 + 92 - 1);
}

void TestGame::threeColourModeNeverShowsGreen() {
    GameWindowView* g = game();
    g->rbMode3->setChecked(true);
    start();
    QCOMPARE(g->game().gameKind(), 3);
    QSet<int> words, colors;
    for (int i = 0; i < 300; ++i) {
        answerAfter(10, true);
        QVERIFY(g->CharLabel->Caption() != QStringLiteral("緑"));
        QVERIFY(FontColor(g->CharLabel) != QColor(0, 0x80, 0));
        words << g->game().question().word;
        colors << g->game().question().colour;
    }
    QCOMPARE(words, (QSet<int>{0, 1, 2}));
    QCOMPARE(colors, (QSet<int>{0, 1, 2}));
}

void TestGame::modeIsTakenAtStart() {
    GameWindowView* g = game();
    g->rbMode3->setChecked(true);
    QCOMPARE(g->game().gameKind(), 4); // nothing happens at once
    start();
    QCOMPARE(g->game().gameKind(), 3);
    QVERIFY(!g->rbMode4->isEnabled());
    QVERIFY(!g->SelectModeBox->isEnabled());
}

void TestGame::stateTable() {
    GameWindowView* g = game();
    struct State {
        bool timer1, timer2, start, space, abort, reset, modes, gameTime, word, msg;
    };
    auto check = [g](State s) {
        QCOMPARE(g->gameClock()->Enabled(), s.timer1);
        QCOMPARE(g->attractTimer()->Enabled(), s.timer2);
        QCOMPARE(g->ActionStart->Enabled(), s.start);
        QCOMPARE(g->ActionStart->ShortCut() != 0, s.start);
        QCOMPARE(g->ActionSpace->Enabled(), s.space);
        QCOMPARE(g->ActionAbort->Enabled(), s.abort);
        QCOMPARE(g->ActionReset->Enabled(), s.reset);
        QCOMPARE(g->SelectModeBox->isEnabled(), s.modes);
        QCOMPARE(g->rbMode3->isEnabled(), s.modes);
        QCOMPARE(shown(g->PanelGameTime), s.gameTime);
        QCOMPARE(!g->CharLabel->Caption().isEmpty(), s.word);
        QCOMPARE(shown(g->PanelMsg), s.msg);
        QVERIFY(g->ActionForDebug->Enabled());
    };
    const State idle{false, true, true, false, false, true, true, true, false, true};
    const State playing{true, false, false, true, true, false, false, false, true, false};
    const State finished{false, false, true, false, false, true, true, true, false, true};
    check(idle);
    start();
    check(playing);
    QVERIFY(!shown(g->PanelRules));
    QVERIFY(!shown(g->LabelRecordGuide));
    answerAfter(700, true);
    QVERIFY(g->ActionAbort->Execute());
    check(idle);
    QCOMPARE(g->LabelSuccess->Caption() + g->LabelFailer->Caption(), QStringLiteral("10"));
    QVERIFY(g->ActionReset->Execute());
    QCOMPARE(g->LabelSuccess->Caption(), QStringLiteral("0"));
    start();
    tick(240);
    check(finished);
    QVERIFY(g->ActionReset->Execute());
    check(idle);
}

void TestGame::debugSkip_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("target");
    QTest::newRow("0.5") << 0 << 120 << 114;
    QTest::newRow("1") << 1 << 240 << 228;
    QTest::newRow("2") << 2 << 480 << 456;
    QTest::newRow("3") << 3 << 720 << 684;
    QTest::newRow("4") << 4 << 960 << 912;
    QTest::newRow("5") << 5 << 1200 << 1140;
}

void TestGame::debugSkip() {
    QFETCH(int, index);
    QFETCH(int, limit);
    QFETCH(int, target);
    GameWindowView* g = game();
    g->probe.chooseGameTime(index);
    QCOMPARE(g->game().limitTicks(), limit);
    start();
    tick(3);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : g->form,
                    Qt::Key_Tab);
    QCOMPARE(g->ProgressBar->value(), target);
    QCOMPARE(g->LabelLimitTime->Caption(), QStringLiteral("残り: %1秒").arg((limit - 3) / 4));
    tick(limit - target - 1);
    QCOMPARE(resultsShown_, 0);
    tick();
    QCOMPARE(resultsShown_, 1);
    // A second skip past the target changes nothing.
    QVERIFY(g->ActionForDebug->Execute());
    QCOMPARE(g->ProgressBar->value(), limit);
}

void TestGame::lastTickComesOnTime_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("skip");
    QTest::addColumn<int>("clockTicks"); // ticks of the game clock from start to end
    QTest::newRow("half minute") << 0 << false << 120;
    QTest::newRow("one minute, Tab near the end") << 1 << true << 12;
}

void TestGame::lastTickComesOnTime() {
    QFETCH(int, index);
    QFETCH(bool, skip);
    QFETCH(int, clockTicks);
    GameWindowView* g = game();
    g->probe.chooseGameTime(index);
    std::int64_t endedAt = 0;
    FormServices().modal = [&](TForm&) { endedAt = clock_.ns; };
    start();
    const std::int64_t started = clock_.ns;
    if (skip)
        QVERIFY(g->ActionForDebug->Execute());
    // The event loop wakes the clock 3 ms before each tick, then again on time when the tick is
    // still to come.
    for (int i = 0; i < clockTicks && g->gameClock()->Enabled(); ++i) {
        const std::int64_t due = g->gameClock()->NextDueNs();
        clock_.ns = due - 3'000'000;
        g->gameClock()->Poll();
        if (clock_.ns != due) {
            clock_.ns = due;
            g->gameClock()->Poll();
        }
    }
    // Only the tick that ends the game was waited for precisely, and the game ended on it.
    const std::int64_t end = started + std::int64_t(clockTicks) * 250'000'000;
    QCOMPARE(clock_.sleptTo, std::vector<std::int64_t>{end});
    QCOMPARE(endedAt, end);
    QVERIFY(!g->gameClock()->Enabled());
    QCOMPARE(g->ProgressBar->value(), g->game().limitTicks());
}

void TestGame::debugSkipBetweenGames() {
    GameWindowView* g = game();
    const QString focusBefore =
        QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    QTest::keyClick(g->form, Qt::Key_Tab);
    QCOMPARE(g->ProgressBar->value(), 228);
    QCOMPARE(g->LabelScore->Caption(), QStringLiteral("  0"));
    const QString focusAfter =
        QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    QCOMPARE(focusAfter, focusBefore);
    start();
    QCOMPARE(g->ProgressBar->value(), 0);
}

void TestGame::gameTimeChoice() {
    GameWindowView* g = game();
    playCounts(3, 0);
    QTest::keyClick(g->form, Qt::Key_Escape);
    g->probe.chooseGameTime(2);
    QVERIFY(shown(g->LabelRecordGuide));
    QVERIFY(shown(g->PanelHideScore));
    QCOMPARE(g->game().successCount(), 0);
    QCOMPARE(g->ProgressBar->maximum(), 480);
    start();
    QVERIFY(!shown(g->LabelRecordGuide));
    QVERIFY(shown(g->PanelHideScore));
    QVERIFY(g->ActionAbort->Execute());
    QVERIFY(shown(g->LabelRecordGuide));
    g->probe.chooseGameTime(1);
    QVERIFY(!shown(g->LabelRecordGuide));
    QVERIFY(!shown(g->PanelHideScore));
}

void TestGame::keysBetweenAndDuringGames() {
    GameWindowView* g = game();
    QWidget* target = g->cbGameTime;
    target->setFocus();
    // Between games Esc is swallowed by the disabled menu item and Space does nothing.
    QTest::keyClick(target, Qt::Key_Escape);
    QTest::keyClick(target, Qt::Key_Space);
    QVERIFY(!QApplication::activePopupWidget()); // nor does it open the list
    QVERIFY(!g->gameClock()->Enabled());
    QCOMPARE(g->GameStart->QtAction()->text(), QStringLiteral("ゲーム開始(&S)\tEnter"));
    QTest::keyClick(target, Qt::Key_Return);
    QVERIFY(g->gameClock()->Enabled());
    QCOMPARE(g->GameStart->QtAction()->text(), QStringLiteral("ゲーム開始(&S)"));
    // During a game Enter and Space answer; Delete is swallowed by the disabled reset item.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : g->form;
    clock_.advanceMs(250);
    QTest::keyClick(focus, Qt::Key_Return);
    clock_.advanceMs(250);
    QTest::keyClick(focus, Qt::Key_Space);
    QCOMPARE(g->game().successCount() + g->game().failerCount(), 2);
    QTest::keyClick(focus, Qt::Key_Delete);
    QCOMPARE(g->game().successCount() + g->game().failerCount(), 2);
    QVERIFY(g->gameClock()->Enabled());
    QTest::keyClick(focus, Qt::Key_Escape);
    QVERIFY(!g->gameClock()->Enabled());
    QCOMPARE(g->GameStart->QtAction()->text(), QStringLiteral("ゲーム開始(&S)\tEnter"));
    QCOMPARE(g->game().successCount() + g->game().failerCount(), 2);
    QTest::keyClick(focus, Qt::Key_Delete);
    QCOMPARE(g->game().successCount() + g->game().failerCount(), 0);
}

void TestGame::keysAfterAMenuCloses_data() {
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("opened with the mouse, closed with Esc") << true;
    QTest::newRow("opened with Alt+G, closed with Esc") << false;
}

// Once a menu has closed, the keys go to the main window as between games: Space does nothing
// and Enter starts a game. (Keys below are sent where the keyboard focus is.)
void TestGame::keysAfterAMenuCloses() {
    QFETCH(bool, byMouse);
    QWidget* const toFocus = nullptr;
    GameWindowView* g = game();
    QMenuBar* bar = g->form->Menu()->Bar();
    const QPoint title = bar->actionGeometry(g->MenuGame->QtAction()).center();
    QWidget* const focusBefore = QApplication::focusWidget();
    QVERIFY(focusBefore && focusBefore != bar);
    if (byMouse)
        QTest::mouseClick(bar, Qt::LeftButton, {}, title);
    else
        QTest::keyClick(toFocus, Qt::Key_G, Qt::AltModifier);
    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY(popup);
    QTest::keyClick(popup, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCoreApplication::processEvents();
    if (QApplication::activeWindow() != g->form) // as the window system gives it back after a popup
        QApplication::setActiveWindow(g->form);
    // The menu bar no longer holds the keyboard: the control that had it before has it again.
    QVERIFY(QApplication::focusWidget() != bar);
    QCOMPARE(QApplication::focusWidget(), focusBefore);

    QTest::keyClick(toFocus, Qt::Key_Space);
    QVERIFY(!QApplication::activePopupWidget());
    QTest::keyClick(toFocus, Qt::Key_Return);
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(g->gameClock()->Enabled());
}

void TestGame::keysBelongToAnOpenMenu_data() {
    keysAfterAMenuCloses_data();
}

// During a game an open menu has the keyboard: Space neither answers nor changes the score, and
// the menu stays open. Once it has closed, Space answers again.
void TestGame::keysBelongToAnOpenMenu() {
    QFETCH(bool, byMouse);
    QWidget* const toFocus = nullptr; // where the keyboard is: the open menu
    GameWindowView* g = game();
    start();
    QMenuBar* bar = g->form->Menu()->Bar();
    if (byMouse)
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(g->MenuGame->QtAction()).center());
    else
        QTest::keyClick(toFocus, Qt::Key_G, Qt::AltModifier);
    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY(popup);
    const QString score = g->LabelScore->Caption();
    for (int press = 0; press < 2; ++press) {
        clock_.advanceMs(250);
        QTest::keyClick(toFocus, Qt::Key_Space);
    }
    QCOMPARE(g->game().successCount() + g->game().failerCount(), 0);
    QCOMPARE(g->LabelScore->Caption(), score);
    QCOMPARE(QApplication::activePopupWidget(), popup);
    QVERIFY(g->gameClock()->Enabled());

    QTest::keyClick(popup, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCoreApplication::processEvents();
    if (QApplication::activeWindow() != g->form)
        QApplication::setActiveWindow(g->form);
    clock_.advanceMs(250);
    QTest::keyClick(toFocus, Qt::Key_Space);
    QCOMPARE(g->game().successCount() + g->game().failerCount(), 1);
}

void TestGame::menuCommandsLeaveTheClockRunning() {
    GameWindowView* g = game();
    start();
    for (auto key : {Qt::Key_H, Qt::Key_N})
        QTest::keyClick(g->form, key, Qt::ControlModifier);
    QTest::keyClick(g->form, Qt::Key_F1);
    QCOMPARE(boxes_, (QStringList{"確認", "ヘルプ実行失敗"}));
    QVERIFY(g->gameClock()->Enabled());
    QVERIFY(g->ActionEnter->Enabled());
    tick();
    QCOMPARE(g->ProgressBar->value(), 1);
}

void TestGame::attractCyclePass() {
    GameWindowView* g = game();
    // visibility after each tick: banner, icon, rules pointer; counter; next interval
    struct Row {
        bool msg, hint, rules;
        int count, interval;
    };
    QList<Row> rows;
    for (int n = 0; n < 5; ++n) {
        rows << Row{false, true, true, n, 250} << Row{true, true, true, n + 1, 250};
    }
    for (int n = 5; n < 10; ++n) {
        rows << Row{true, false, true, n, 250}
             << Row{true, true, n == 9, n + 1 == 10 ? 0 : n + 1, n == 9 ? 2500 : 250};
    }
    QVERIFY(shown(g->PanelRules));
    for (int pass = 0; pass < 2; ++pass) {
        for (int t = 0; t < rows.size(); ++t) {
            g->probe.tickAttract();
            const Row& r = rows[t];
            QVERIFY2(shown(g->PanelMsg) == r.msg, qPrintable(QString::number(t + 1)));
            QVERIFY2(shown(g->ImageHint) == r.hint, qPrintable(QString::number(t + 1)));
            QVERIFY2(shown(g->PanelRules) == r.rules, qPrintable(QString::number(t + 1)));
            QCOMPARE(g->probe.attractCount(), r.count);
            QCOMPARE(g->attractTimer()->Interval(), r.interval);
        }
    }
}

void TestGame::attractCycleResumesAfterAbort() {
    GameWindowView* g = game();
    for (int t = 0; t < 13; ++t) // into the second phase
        g->probe.tickAttract();
    QCOMPARE(g->probe.attractCount(), 6);
    start();
    QCOMPARE(g->probe.attractCount(), 6);
    QVERIFY(g->ActionAbort->Execute());
    QVERIFY(g->attractTimer()->Enabled());
    QVERIFY(shown(g->PanelMsg));
    QVERIFY(!shown(g->PanelRules));
    // The pass goes on in the second phase and ends after the four swaps it has left.
    int ticks = 0;
    while (g->attractTimer()->Interval() == 250 && ticks < 20) {
        g->probe.tickAttract();
        QVERIFY(shown(g->PanelMsg));
        ++ticks;
    }
    QCOMPARE(ticks, 8);
    QCOMPARE(g->probe.attractCount(), 0);
}

void TestGame::closingDuringGameWritesScores() {
    GameWindowView* g = game();
    start();
    answerAfter(500, true);
    QTest::keyClick(g->form, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!g->form->isVisible());
    QCOMPARE(resultsShown_, 0);
    QFile file(folder_->filePath(QStringLiteral("ZMR.dat")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("0\f0\f \f \f"));
}

void TestGame::clearHighScores_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("yes") << int(mrYes) << QByteArray("0\f0\fbob\fhttp://b/\f");
    QTest::newRow("no") << int(mrNo) << QByteArray("312\f-5\fbob\fhttp://b/\f");
}

void TestGame::clearHighScores() {
    QFETCH(int, answer);
    QFETCH(QByteArray, written);
    // A stored file is loaded when the window is shown.
    view_.reset();
    form_.reset();
    QFile file(folder_->filePath(QStringLiteral("ZMR.dat")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("312\f-5\fbob\fhttp://b/\f");
    file.close();
    openWindow();
    QCOMPARE(game()->LabelHiScore4->Caption(), QStringLiteral("312"));
    QCOMPARE(game()->LabelHiScore3->Caption(), QStringLiteral("-5"));

    QList<MessageBoxRequest> asked;
    FormServices().messageBox = [&](const MessageBoxRequest& r) {
        asked << r;
        return answer;
    };
    QTest::keyClick(form_.get(), Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].Text, QStringLiteral("ハイスコアを削除しますか？"));
    QCOMPARE(asked[0].Caption, QStringLiteral("確認"));
    QCOMPARE(asked[0].Icon, TMsgIcon::Question);
    QCOMPARE(asked[0].Buttons, TMsgButtons::YesNo);
    QCOMPARE(asked[0].DefaultButton, int(mrYes));
    const bool cleared = answer == mrYes;
    QCOMPARE(game()->LabelHiScore4->Caption(),
             cleared ? QStringLiteral("0") : QStringLiteral("312"));
    // The file is untouched until the window closes.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("312\f-5\fbob\fhttp://b/\f"));
    file.close();
    form_->close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), written);
}

void TestGame::analysisOfTheLastGame() {
    GameWindowView* g = game();
    int runs = 0;
    std::optional<GameResult> shown;
    AnalysisSeams().modal = [&](AnalysisWindow& window) {
        ++runs;
        shown = window.Game();
    };
    const auto cleanUp = qScopeGuard([] { AnalysisSeams().modal = nullptr; });
    QVERIFY(g->ScoreAnalysis->QtAction()->text().endsWith(QStringLiteral("\tCtrl+A")));

    QTest::keyClick(g->form, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(runs, 1);
    QVERIFY(!shown); // no game yet

    // A one-minute game answered with real keys after injected intervals, one of them within
    // a step of the clock.
    const std::optional<qint64> storedBefore = g->probe.historyGameCount();
    start();
    struct Press {
        double ms;
        Qt::Key key;
    } const presses[] = {
        {700, Qt::Key_Return}, {1234.5, Qt::Key_Space}, {3, Qt::Key_Space}, {250, Qt::Key_Return}};
    std::vector<Question> questions;
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : g->form;
    for (const Press& press : presses) {
        questions.push_back(g->game().question());
        clock_.advanceMs(press.ms);
        QTest::keyClick(focus, press.key);
    }
    tick(240);
    QCOMPARE(resultsShown_, 1);

    QTest::keyClick(g->form, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(runs, 2);
    QVERIFY(shown);
    QCOMPARE(shown->end, GameEnd::Completed);
    QCOMPARE(shown->limitTicks, 240);
    QCOMPARE(int(shown->answers.size()), 4);
    double score = 0;
    for (int i = 0; i < 4; ++i) {
        const AnswerRecord& a = shown->answers[std::size_t(i)];
        const bool enter = presses[i].key == Qt::Key_Return;
        QCOMPARE(a.question, i + 1);
        QCOMPARE(a.word, questions[std::size_t(i)].word);
        QCOMPARE(a.colour, questions[std::size_t(i)].colour);
        QCOMPARE(a.key, enter ? AnswerKey::Enter : AnswerKey::Space);
        QCOMPARE(a.correct, enter == questions[std::size_t(i)].congruent());
        QCOMPARE(a.intervalMs, presses[i].ms);
        QCOMPARE(a.withinStep, presses[i].ms < 16);
        score += a.points;
    }
    QCOMPARE(score, g->game().score());
    // The finished game went into the history.
    if (storedBefore)
        QCOMPARE(g->probe.historyGameCount(), *storedBefore + 1);

    // A game broken off with answers is shown too; one broken off without answers is not.
    start();
    clock_.advanceMs(500);
    QTest::keyClick(focus, Qt::Key_Return);
    QTest::keyClick(focus, Qt::Key_Escape);
    QTest::keyClick(g->form, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(shown->end, GameEnd::Aborted);
    QCOMPARE(int(shown->answers.size()), 1);
    start();
    QTest::keyClick(focus, Qt::Key_Escape);
    QTest::keyClick(g->form, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(int(shown->answers.size()), 1);
}

ZANMIRA_TEST_MAIN(TestGame)

#include "tst_game.moc"
