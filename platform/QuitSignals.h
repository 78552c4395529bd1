#pragma once
// When the desktop ends the program, it ends as the player's Ctrl+Q ends it: by closing the main
// window, which saves the scores. A logout sends SIGTERM (or first asks through the session
// manager), a closed terminal SIGHUP, Ctrl+C in it SIGINT; each of them closes the main window
// once, from the event loop. The signal handler itself only writes a byte into a pipe whose
// other end the event loop watches: nothing else is safe inside a handler.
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

class TQuitSignals : public QObject {
    Q_OBJECT
public:
    // One at a time: the handlers are the process's.
    explicit TQuitSignals(QWidget* mainWindow);
    ~TQuitSignals() override;
    TQuitSignals(const TQuitSignals&) = delete;
    TQuitSignals& operator=(const TQuitSignals&) = delete;

    // Closes the main window as Ctrl+Q does, unless it is closed (or being closed) already: the
    // scores are written once however many requests come.
    void CloseMainWindow();

private:
    void wake();

    QPointer<QWidget> window_;
    QSocketNotifier* notifier_ = nullptr;
#ifdef Q_OS_UNIX
    struct sigaction previous_[3] = {};
    bool installed_[3] = {};
#endif
};
