// SPDX-License-Identifier: MIT
#include "base/Seams.h"

#include "base/QuestionDraws.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QVariant>
#include <chrono>
#include <ctime>
#include <random>
#include <thread>

#ifdef Q_OS_WIN
#include <shellapi.h>
#include <windows.h>
#endif
#ifdef Q_OS_LINUX
#include <climits>
#include <unistd.h>
#endif

namespace {

void openWithDesktop(QObject* owner, const QString& address) {
#ifdef Q_OS_WIN
    // The window layer names its native window; without one the shell opens unowned.
    const auto hwnd =
        reinterpret_cast<HWND>(owner ? owner->property("nativeWindowHandle").value<quintptr>() : 0);
    ShellExecuteW(hwnd, L"open", reinterpret_cast<LPCWSTR>(address.utf16()), nullptr, nullptr,
                  SW_SHOW);
#else
    Q_UNUSED(owner);
    QProcess::startDetached(QStringLiteral("xdg-open"), {address});
#endif
}

// The program's file as the kernel names it. Qt's own answer is text, and empty when the path is
// not valid UTF-8: the bytes of the link are what opens the folder.
SystemName systemExecutable() {
#ifdef Q_OS_LINUX
    QByteArray link(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink("/proc/self/exe", link.data(), std::size_t(link.size()));
    if (length > 0 && length < link.size()) {
        link.truncate(length);
        return SystemName(link);
    }
#endif
    return QCoreApplication::applicationFilePath();
}

ServiceSeams realServices() {
    ServiceSeams s;
    s.timeOfDay = [] { return QTime::currentTime(); };
    s.monotonicNs = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    s.sleepUntilNs = [](std::int64_t dueNs) {
        using namespace std::chrono;
        const steady_clock::time_point due{nanoseconds(dueNs)};
        // A sleep may overrun by the kernel's timer slack (50 µs by default): it ends a little
        // before the time, and the rest is waited out on the clock.
        std::this_thread::sleep_until(due - microseconds(200));
        while (steady_clock::now() < due) {
        }
    };
    s.calendarSeconds = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    s.openAddress = openWithDesktop;
    s.executablePath = systemExecutable;
    return s;
}

std::mt19937& generator() {
    static std::mt19937 g;
    return g;
}

} // namespace

ServiceSeams& services() {
    static ServiceSeams services = realServices();
    return services;
}

QTime timeOfDay() {
    return services().timeOfDay();
}
std::int64_t monotonicNs() {
    return services().monotonicNs();
}
void sleepUntilNs(std::int64_t dueNs) {
    services().sleepUntilNs(dueNs);
}
std::int64_t calendarSeconds() {
    return services().calendarSeconds();
}

void randomize(std::uint32_t seed) {
    generator().seed(seed);
}

int random(int n) {
    if (n <= 0)
        return 0;
    const std::uint32_t draw = services().nextRandom ? services().nextRandom() : generator()();
    return drawBelow(draw, n);
}

void openAddress(QObject* owner, const QString& address) {
    services().openAddress(owner, address);
}

SystemName::SystemName(const QString& text) : bytes(systemBytes(text)) {}

QByteArray systemBytes(const QString& text) {
#ifdef Q_OS_UNIX
    return QFile::encodeName(text);
#else
    return text.toUtf8();
#endif
}

QString systemText(const QByteArray& bytes) {
#ifdef Q_OS_UNIX
    return QFile::decodeName(bytes);
#else
    return QString::fromUtf8(bytes);
#endif
}

QByteArray executablePath() {
    return services().executablePath().bytes;
}
