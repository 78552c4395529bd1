// SPDX-License-Identifier: MIT
#include "forms/QuitSignals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGINT};

// The pipe from the handler to the event loop: [0] is read, [1] written.
int wakePipe[2] = {-1, -1};

extern "C" void onQuitSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe has woken the loop already; the result does not matter.
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
    errno = saved;
}
#endif

} // namespace

QuitSignals::QuitSignals(QWidget* mainWindow) : window_(mainWindow) {
    // The session manager's request to quit ("die") arrives as a quit event of the application.
    // Its request to save first is left alone: it also comes for a mere checkpoint of the
    // session, after which the game goes on.
    QCoreApplication::instance()->installEventFilter(this);

#ifdef Q_OS_UNIX
    Q_ASSERT(wakePipe[0] < 0);
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { wake(); });

    for (int i = 0; i < 3; ++i) {
        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(kSignals[i], nullptr, &previous_[i]) != 0 ||
            previous_[i].sa_handler == SIG_IGN)
            continue;
        installed_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
#endif
}

QuitSignals::~QuitSignals() {
#ifdef Q_OS_UNIX
    for (int i = 0; i < 3; ++i) {
        if (installed_[i])
            ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    delete notifier_;
    for (int& fd : wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
#endif
}

void QuitSignals::wake() {
#ifdef Q_OS_UNIX
    char bytes[64];
    while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
#endif
    closeMainWindow();
}

bool QuitSignals::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || !window_ ||
        !window_->isVisible())
        return QObject::eventFilter(watched, event);
    closeMainWindow(); // the program ends with its main window
    return true;
}

void QuitSignals::closeMainWindow() {
    if (window_ && window_->isVisible())
        window_->close();
}
