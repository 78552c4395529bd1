// SPDX-License-Identifier: MIT
// The requests that end the program: each signal closes the main window once, from the event
// loop; a signal ignored at start stays ignored; the handlers go when the object goes; the
// session manager's quit closes the main window past a modal dialog that declines to close.

#include "TestSupport.h"
#include "forms/Form.h"
#include "forms/QuitSignals.h"

#include <QScopeGuard>
#include <QTimer>
#include <csignal>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

namespace {

// A main window that counts how often it has been closed (and so saved).
struct MainWindow {
    TForm form{nullptr, TForm::Border::Single};
    int closes = 0;
    MainWindow() {
        QObject::connect(&form, &TForm::closing, [this] { ++closes; });
        form.show();
    }
};

void processEvents() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

#ifdef Q_OS_UNIX
void (*handlerOf(int signal))(int) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
}
#endif

} // namespace

class TestQuitSignals : public QObject {
    Q_OBJECT
private slots:
    void signalClosesMainWindowOnce_data();
    void signalClosesMainWindowOnce();
    void ignoredSignalStaysIgnored();
    void quitClosesMainWindowPastModalDialog();
};

void TestQuitSignals::signalClosesMainWindowOnce_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM (logout)") << int(SIGTERM);
#ifdef Q_OS_UNIX
    QTest::newRow("SIGHUP (terminal closed)") << int(SIGHUP);
#endif
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
}

void TestQuitSignals::signalClosesMainWindowOnce() {
#ifndef Q_OS_UNIX
    QSKIP("The handlers are Unix signal handlers");
#else
    QFETCH(int, signal);
    const auto before = handlerOf(signal);
    MainWindow main;
    {
        QuitSignals quitSignals(&main.form);
        QCOMPARE(::raise(signal), 0);
        // The handler only wakes the event loop: nothing has closed yet.
        QCOMPARE(main.closes, 0);
        QVERIFY(main.form.isVisible());
        QTRY_COMPARE(main.closes, 1);
        QVERIFY(!main.form.isVisible());

        // More requests, a second signal or the session manager's, find it closed.
        QCOMPARE(::raise(SIGTERM), 0);
        quitSignals.closeMainWindow();
        processEvents();
        QCOMPARE(main.closes, 1);
    }
    QVERIFY(handlerOf(signal) == before);
#endif
}

// nohup, or a script's background job: the signal was meant to pass the program by.
void TestQuitSignals::ignoredSignalStaysIgnored() {
#ifndef Q_OS_UNIX
    QSKIP("The handlers are Unix signal handlers");
#else
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved {};
    QCOMPARE(::sigaction(SIGHUP, &ignore, &saved), 0);
    const auto restore = qScopeGuard([&] { ::sigaction(SIGHUP, &saved, nullptr); });

    MainWindow main;
    {
        QuitSignals quitSignals(&main.form);
        QCOMPARE(::raise(SIGHUP), 0);
        processEvents();
        QCOMPARE(main.closes, 0);
        QVERIFY(main.form.isVisible());
    }
    QVERIFY(handlerOf(SIGHUP) == SIG_IGN);
#endif
}

// The session manager's "die" reaches the application as a quit event. Left to Qt, it would ask
// the open modal dialog first, which declines, and nothing would close.
void TestQuitSignals::quitClosesMainWindowPastModalDialog() {
    MainWindow main;
    QuitSignals quitSignals(&main.form);
    TForm dialog(&main.form);
    QTimer::singleShot(0, &dialog, [&] {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        dialog.setModalResult(MrOk);
    });
    QCOMPARE(dialog.showModal(), int(MrOk));
    QCOMPARE(main.closes, 1);
    QVERIFY(!main.form.isVisible());
}

ZANMIRA_TEST_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
