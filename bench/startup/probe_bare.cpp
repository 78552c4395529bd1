// SPDX-License-Identifier: MIT
// The reference: a bare Qt window of the main window's size with one label, built like the
// game and reporting its first paint the same way.

#include "FirstPaint.h"

#include <QLabel>

int main(int argc, char* argv[]) {
    FirstPaint::mark("main");
    QApplication application(argc, argv);
    FirstPaint probe(argc, argv);
    FirstPaint::mark("application");
    FirstPaint::mark("initialized");
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setFixedSize(622, 422);
    QLabel label(QStringLiteral("Zanmira"), &window);
    label.move(200, 80);
    FirstPaint::mark("window");
    probe.watch(&window);
    window.show();
    return QApplication::exec();
}
