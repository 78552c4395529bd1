// SPDX-License-Identifier: MIT
#pragma once
// Tells the launcher when a window's first picture has been painted: once the first repaint
// pass of the window is over (its paint events and the hand-over to the window system), it
// prints "painted <steady clock ns>" and, unless told to stay (--idle), ends the process at once.
// mark() prints the moments of the steps before it ("mark <step> <ns>").

#include "common/Stats.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

class FirstPaint : public QObject {
public:
    FirstPaint(int argc, char** argv) : stay_(argc > 1 && std::strcmp(argv[1], "--idle") == 0) {
        qApp->installEventFilter(this);
    }
    void watch(QWidget* window) { window_ = window; }
    static void mark(const char* step) {
        std::printf("mark %s %lld\n", step, static_cast<long long>(bench::nowNs()));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && window_ && !seen_) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == window_) {
                seen_ = true;
                // Queued: runs once the pass that paints the whole window has finished.
                QMetaObject::invokeMethod(
                    this, [this] { report(); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void report() {
        std::printf("painted %lld\n", static_cast<long long>(bench::nowNs()));
        std::fflush(stdout);
        if (!stay_)
            std::_Exit(0);
        qApp->removeEventFilter(this);
    }

    bool stay_;
    bool seen_ = false;
    QWidget* window_ = nullptr;
};
