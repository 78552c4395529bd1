// SPDX-License-Identifier: MIT
// Answer timing and key-to-screen latency.
//
// A driver thread presses Enter at known times, through Qt's event queue and, on X11 with the
// XTest extension at hand, through the X server as a keyboard would. For each press the
// benchmark reads back what the game scored (the change of Score is 1/interval for a right
// answer and -5/interval for a wrong one) and compares the interval the game scored with the
// interval between the presses; and it times each press to the end of the next paint of the
// word (CharLabel), and to the end of the repaint pass that hands it to the window system.
// A bare Qt window that reads the clock in its key handler and repaints a label is measured the
// same way in the same run, as the reference.
//
// bench_input [--full | --presses N]   40 presses per phase (about 1.5 minutes in all);
//                                      --full: 150.

#include "common/Game.h"
#include "common/Stats.h"

#include <QEventLoop>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <thread>
#include <vector>

namespace {

// --- The X server's keyboard, through XTest, loaded at run time ------------------------------

struct XKeyboard {
    using Display = void;
    Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    unsigned char (*keysymToKeycode)(Display*, unsigned long) = nullptr;
    int (*flush)(Display*) = nullptr;
    int (*sync)(Display*, int) = nullptr;
    int (*setInputFocus)(Display*, unsigned long, int, unsigned long) = nullptr;
    void* (*setErrorHandler)(int (*)(Display*, void*)) = nullptr;
    int (*queryExtension)(Display*, int*, int*, int*, int*) = nullptr;
    int (*fakeKeyEvent)(Display*, unsigned int, int, unsigned long) = nullptr;
    Display* display = nullptr;
    unsigned char enter = 0;

    template <class F> static bool bind(void* lib, const char* name, F& f) {
        f = reinterpret_cast<F>(dlsym(lib, name));
        return f != nullptr;
    }

    bool open() {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW);
        void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst)
            return false;
        if (!bind(x11, "XOpenDisplay", openDisplay) || !bind(x11, "XCloseDisplay", closeDisplay) ||
            !bind(x11, "XKeysymToKeycode", keysymToKeycode) || !bind(x11, "XFlush", flush) ||
            !bind(x11, "XSync", sync) || !bind(x11, "XSetInputFocus", setInputFocus) ||
            !bind(x11, "XSetErrorHandler", setErrorHandler) ||
            !bind(xtst, "XTestQueryExtension", queryExtension) ||
            !bind(xtst, "XTestFakeKeyEvent", fakeKeyEvent))
            return false;
        display = openDisplay(nullptr);
        if (!display)
            return false;
        setErrorHandler([](Display*, void*) { return 0; });
        int a, b, c, d;
        if (!queryExtension(display, &a, &b, &c, &d))
            return false;
        enter = keysymToKeycode(display, 0xff0d); // XK_Return
        return enter != 0;
    }

    void focus(unsigned long window) {
        setInputFocus(display, window, 2 /* RevertToParent */, 0 /* CurrentTime */);
        sync(display, 0);
    }

    void pressEnter() {
        fakeKeyEvent(display, enter, 1, 0);
        fakeKeyEvent(display, enter, 0, 0);
        flush(display);
    }
};

// --- One phase: presses at known times into one window --------------------------------------

enum class Path { QtEvents, XServer };

// Intervals between presses, in microseconds; their fractions of a millisecond fall all over,
// so that time stamps in whole milliseconds show their rounding.
const int kIntervalsUs[] = {250'300, 333'710, 500'550, 416'930, 700'150,
                            283'470, 600'820, 350'260, 450'640, 383'090};

void sleepUntil(std::int64_t ns) {
    timespec ts{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

struct Phase {
    explicit Phase(const char* n) : name(n) {}
    const char* name;
    std::vector<std::int64_t> pressed;  // driver thread
    std::vector<double> scoredMs;       // the interval each answer was scored with
    std::vector<std::int64_t> handled;  // when the handler read the clock
    std::vector<std::int64_t> painted;  // ends of the word's paints
    std::vector<std::int64_t> flushed;  // ends of the repaint passes after them
    std::vector<std::uint64_t> eventMs; // the key events' own times (window-system time, ms)
};

// Records the end of each paint of one label, and of the repaint pass around it.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* label, Phase*& phase) : phase_(phase) { label->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !phase_)
            return false;
        watched->event(event); // paint now, to time its end
        Phase* phase = phase_;
        phase->painted.push_back(bench::nowNs());
        QMetaObject::invokeMethod(
            this, [phase] { phase->flushed.push_back(bench::nowNs()); }, Qt::QueuedConnection);
        return true;
    }

private:
    Phase*& phase_;
};

// Records the window system's time stamp of each key press on its way to a window.
class EventTimeWatch : public QObject {
public:
    explicit EventTimeWatch(Phase*& phase) : phase_(phase) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && phase_ && qobject_cast<QWindow*>(watched) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return && event->spontaneous())
            phase_->eventMs.push_back(static_cast<QKeyEvent*>(event)->timestamp());
        return false;
    }

private:
    Phase*& phase_;
};

void runPhase(Phase& phase, QWidget* window, Path path, XKeyboard* x, int presses) {
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();

    QInputDevice::primaryKeyboard(); // made here, in its thread, before the driver posts keys
    QEventLoop loop;
    QWindow* target = window->windowHandle();
    const unsigned long xid = window->winId();
    std::thread driver([&] {
        if (path == Path::XServer) {
            x->focus(xid);
            sleepUntil(bench::nowNs() + 300'000'000);
        }
        std::int64_t at = bench::nowNs() + 200'000'000;
        for (int i = 0; i < presses; ++i) {
            sleepUntil(at);
            const std::int64_t now = bench::nowNs();
            phase.pressed.push_back(now);
            if (path == Path::XServer) {
                x->pressEnter();
            } else {
                auto* press = new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier,
                                            QStringLiteral("\r"));
                press->setTimestamp(quint64(now / 1'000'000));
                QCoreApplication::postEvent(target, press);
                QCoreApplication::postEvent(target,
                                            new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return,
                                                          Qt::NoModifier, QStringLiteral("\r")));
            }
            at += std::int64_t(kIntervalsUs[i % std::size(kIntervalsUs)]) * 1'000;
        }
        sleepUntil(bench::nowNs() + 300'000'000);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    driver.join();
}

// A few presses first, unmeasured, so that the glyphs of the words are in the caches.
void warmUp(QWidget* window, Phase*& current) {
    Phase discard("warm-up");
    current = &discard;
    runPhase(discard, window, Path::QtEvents, nullptr, 12);
    current = nullptr;
}

// --- Figures ------------------------------------------------------------------------------

struct Figures {
    bench::Summary error; // scored interval minus pressed interval, ms
    double maxAbsError = 0;
    bench::Summary toPaint;    // press to the end of the word's paint, ms
    bench::Summary toFlush;    // press to the end of the repaint pass, ms
    bench::Summary eventError; // intervals from the events' own times, ms
    double eventMaxAbs = 0;
    std::size_t unpainted = 0;
};

std::int64_t firstAfter(const std::vector<std::int64_t>& times, std::int64_t from,
                        std::int64_t to) {
    for (std::int64_t t : times)
        if (t > from && t < to)
            return t;
    return 0;
}

Figures figuresOf(const Phase& p) {
    Figures f;
    std::vector<double> errors, toPaint, toFlush, eventErrors;
    const std::size_t n = std::min(p.pressed.size(), p.scoredMs.size());
    for (std::size_t k = 1; k < n; ++k) {
        const double pressedMs = double(p.pressed[k] - p.pressed[k - 1]) / 1e6;
        errors.push_back(p.scoredMs[k] - pressedMs);
        f.maxAbsError = std::max(f.maxAbsError, std::abs(errors.back()));
        if (k < p.eventMs.size()) {
            eventErrors.push_back(double(p.eventMs[k] - p.eventMs[k - 1]) - pressedMs);
            f.eventMaxAbs = std::max(f.eventMaxAbs, std::abs(eventErrors.back()));
        }
    }
    for (std::size_t k = 0; k < p.pressed.size(); ++k) {
        const std::int64_t next =
            k + 1 < p.pressed.size() ? p.pressed[k + 1] : p.pressed[k] + 300'000'000;
        const std::int64_t painted = firstAfter(p.painted, p.pressed[k], next);
        const std::int64_t flushed = firstAfter(p.flushed, p.pressed[k], next);
        if (!painted) {
            ++f.unpainted; // the same question again: nothing to repaint
            continue;
        }
        toPaint.push_back(double(painted - p.pressed[k]) / 1e6);
        if (flushed)
            toFlush.push_back(double(flushed - p.pressed[k]) / 1e6);
    }
    f.error = bench::summarize(errors);
    f.toPaint = bench::summarize(toPaint);
    f.toFlush = bench::summarize(toFlush);
    f.eventError = bench::summarize(eventErrors);
    return f;
}

// The reference: a bare window whose key handler reads the clock and repaints a big word.
class BareWindow : public QWidget {
public:
    Phase* phase = nullptr;
    QLabel* word = new QLabel(this);
    int count = 0;

    BareWindow() {
        setWindowTitle(QStringLiteral("bare"));
        setFixedSize(622, 422);
        word->setGeometry(200, 98, 200, 200);
        QFont font(QStringLiteral("IPAPGothic"));
        font.setPixelSize(200);
        word->setFont(font);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Return)
            return;
        const std::int64_t now = bench::nowNs();
        if (phase) {
            phase->scoredMs.push_back(
                phase->handled.empty() ? 0.0 : double(now - phase->handled.back()) / 1e6);
            phase->handled.push_back(now);
        }
        ++count;
        word->setText(count % 2 ? QStringLiteral("赤") : QStringLiteral("青"));
        QPalette p = word->palette();
        p.setColor(QPalette::WindowText, count % 2 ? Qt::blue : Qt::red);
        word->setPalette(p);
    }
};

void printRow(const Phase& p, const Figures& f) {
    std::printf("  %-24s %4zu  %+7.3f %7.3f %7.3f ms   %6.2f %6.2f %6.2f ms   %6.2f ms  %zu\n",
                p.name, p.pressed.size(), f.error.mean, f.error.sd, f.maxAbsError, f.toPaint.median,
                f.toPaint.p95, f.toPaint.max, f.toFlush.median, f.unpainted);
}

} // namespace

int main(int argc, char* argv[]) {
    const bool full = argc > 1 && std::strcmp(argv[1], "--full") == 0;
    int presses = full ? 150 : 40;
    if (argc > 2 && std::strcmp(argv[1], "--presses") == 0)
        presses = std::max(3, std::atoi(argv[2]));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::choosePlatform();
    TApplication application(argc, argv);
    QTemporaryDir folder;

    XKeyboard keyboard;
    const bool xPath = QGuiApplication::platformName() == QLatin1String("xcb") && keyboard.open();
    std::vector<Path> paths = {Path::QtEvents};
    if (xPath)
        paths.push_back(Path::XServer);

    Phase* current = nullptr;
    EventTimeWatch eventTimes(current);
    std::vector<Phase> phases;
    phases.reserve(4);

    // The reference first, before the game's window (and its attract cycle) exists.
    {
        BareWindow bare;
        PaintWatch watch(bare.word, current);
        bare.show();
        warmUp(&bare, current);
        for (Path path : paths) {
            phases.emplace_back(path == Path::QtEvents ? "bare window, Qt events"
                                                       : "bare window, X server");
            current = &phases.back();
            bare.phase = current;
            runPhase(*current, &bare, path, &keyboard, presses);
            current = nullptr;
            bare.phase = nullptr;
        }
    }

    // The game: a five-minute game, so that the clock ticks all along and does not end.
    TGameForm* window = bench::setUpGame(folder);
    const GameFormProbe probe(*window);
    probe.chooseGameTime(5);
    window->show();
    PaintWatch watch(window->findChild<TLabel*>(QStringLiteral("CharLabel")), current);
    // Noted after the window's own handler, which was connected first, has answered.
    QObject::connect(window->findChild<TAction*>(QStringLiteral("ActionEnter")), &TAction::executed,
                     [&] {
                         if (!current)
                             return;
                         const GameModel& game = probe.model();
                         current->scoredMs.push_back(game.result().answers.back().intervalMs);
                         current->handled.push_back(game.lastAnswerNs());
                     });
    probe.startGame();
    warmUp(window, current);
    for (Path path : paths) {
        phases.emplace_back(path == Path::QtEvents ? "game, Qt events" : "game, X server");
        current = &phases.back();
        runPhase(*current, window, path, &keyboard, presses);
        current = nullptr;
    }
    probe.abortGame();

    std::printf("Answer timing and key to screen (platform %s, load %s)\n",
                qPrintable(QGuiApplication::platformName()), bench::loadAverage().c_str());
    if (!xPath)
        std::printf("  (no X server with XTest: presses through Qt's event queue only)\n");
    std::printf("  %-24s %4s  %-29s   %-24s   %-9s  %s\n", "", "",
                "interval error (scored-pressed)", "press to word painted", "to flush", "no");
    std::printf("  %-24s %4s  %7s %7s %7s      %6s %6s %6s      %6s     %s\n", "phase", "keys",
                "mean", "sd", "max|e|", "median", "p95", "max", "median", "repaint");
    std::vector<Figures> figures;
    for (const Phase& p : phases) {
        figures.push_back(figuresOf(p));
        printRow(p, figures.back());
    }

    const std::size_t n = paths.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Figures& bare = figures[i];
        const Figures& game = figures[n + i];
        std::printf("  %s: game against bare window: interval spread %s, press to paint %s\n",
                    i == 0 ? "Qt events" : "X server",
                    bench::ratio(game.error.sd, bare.error.sd).c_str(),
                    bench::ratio(game.toPaint.median, bare.toPaint.median).c_str());
    }
    if (xPath) {
        std::printf(
            "  Stamping answers with the key event's own time (X server time, whole ms):\n");
        for (std::size_t i : {std::size_t(1), n + 1})
            std::printf("    %-22s interval error mean %+.3f sd %.3f max|e| %.3f ms\n",
                        phases[i].name, figures[i].eventError.mean, figures[i].eventError.sd,
                        figures[i].eventMaxAbs);
    }

    bool timingMet = true, screenMet = true;
    for (std::size_t i = n; i < figures.size(); ++i) {
        timingMet = timingMet && figures[i].maxAbsError <= 1.0 && figures[i].error.sd <= 0.3;
        screenMet = screenMet && figures[i].toPaint.p95 <= 3.0;
    }
    std::printf("Goal: answer interval error within 1 ms, spread (sd) <= 0.3 ms: %s\n",
                timingMet ? "met" : "MISSED");
    std::printf("Goal: key to the next question painted <= 3 ms (p95): %s\n",
                screenMet ? "met" : "MISSED");
    return 0;
}
