// SPDX-License-Identifier: MIT
#pragma once
// The few services that the game takes from the outside world: the clocks, the random draws,
// the desktop's opener and the program's own path. Each is real by default; tests replace them
// (ScopedServices restores the real ones) to drive time without waiting for it.

#include <QByteArray>
#include <QString>
#include <QTime>
#include <cstdint>
#include <functional>
#include <utility>

class QObject;

// A path as the file system holds it. On Unix that is bytes, which need not be valid UTF-8 (a
// folder named in Shift_JIS on an older system): text would replace such bytes, so the system's
// answers keep theirs. Tests name paths as text.
struct SystemName {
    QByteArray bytes;
    SystemName() = default;
    SystemName(const QString& text); // as systemBytes(text)
    explicit SystemName(QByteArray bytes) : bytes(std::move(bytes)) {}
};

// Text and the file system's bytes for it: on Unix QFile::encodeName and decodeName, elsewhere
// UTF-8 (names there are text already). SystemText of bytes that are not valid UTF-8 replaces
// them; only systemBytes(systemText(b)) == b tells that the text names the same file.
QByteArray systemBytes(const QString& text);
QString systemText(const QByteArray& bytes);

struct ServiceSeams {
    std::function<QTime()> timeOfDay;          // local time of day
    std::function<std::int64_t()> monotonicNs; // a clock that never jumps
    // Blocks until the monotonic clock reaches the time, to well under a millisecond.
    std::function<void(std::int64_t dueNs)> sleepUntilNs;
    std::function<std::int64_t()> calendarSeconds;
    std::function<std::uint32_t()> nextRandom; // when set, replaces the generator's draws
    // The owner is the window on whose behalf the address is opened (may be null).
    std::function<void(QObject* owner, const QString& address)> openAddress;
    std::function<SystemName()> executablePath;
};

ServiceSeams& services();

// Restores every service as it was when constructed.
class ScopedServices {
public:
    ScopedServices() : saved_(services()) {}
    ~ScopedServices() { services() = saved_; }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    ServiceSeams saved_;
};

QTime timeOfDay();
std::int64_t monotonicNs();
void sleepUntilNs(std::int64_t dueNs);
std::int64_t calendarSeconds();

// The game's pseudo-random generator: reseeded at every reset, draws of at most 31 bits.
void randomize(std::uint32_t seed);
int random(int n); // 0 .. n-1

// Hands an address or a file path to the desktop (the browser or viewer); the result is not
// examined. The address is one argument of one program: no command interpreter sees it.
void openAddress(QObject* owner, const QString& address);

// The running program's file, as the system names it; empty when unknown.
QByteArray executablePath();
