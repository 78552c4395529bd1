// SPDX-License-Identifier: MIT
#pragma once
// When the desktop ends the program, it ends as the player's Ctrl+Q ends it: by closing the main
// window, which saves the scores. A logout sends SIGTERM, or asks through the session manager,
// whose request to quit reaches the application as a quit event; a closed terminal sends SIGHUP,
// Ctrl+C in it SIGINT. Each of them closes the main window once, from the event loop, whatever
// dialog is open: a quit event left to Qt would first ask every window, and a modal dialog that
// declines would keep the program running unsaved. The signal handler itself only writes a byte
// into a pipe whose other end the event loop watches: nothing else is safe inside a handler.
//
// A signal that was ignored when the program started (nohup, a background job of a script)
// stays ignored.

#include <QObject>
#include <QPointer>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

class QSocketNotifier;

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // One at a time: the handlers are the process's.
    explicit QuitSignals(QWidget* mainWindow);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Closes the main window as Ctrl+Q does, unless it is closed (or being closed) already: the
    // scores are written once however many requests come.
    void closeMainWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wake();

    QPointer<QWidget> window_;
    QSocketNotifier* notifier_ = nullptr;
#ifdef Q_OS_UNIX
    struct sigaction previous_[3] = {};
    bool installed_[3] = {};
#endif
};
