#pragma once
// The few services that the game takes from the outside world. Each is real by default;
// tests replace them (ScopedServices restores the real ones) to drive time and answer boxes.

#include <QString>
#include <QTime>
#include <cstdint>
#include <functional>

class QWidget;
class TForm;

// VCL-style modal results, also the answers of message boxes.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

enum class TMsgIcon { None, Information, Warning, Question, Error };
enum class TMsgButtons { Ok, YesNo };

struct TMessageBoxRequest {
    QString Text;
    QString Caption;
    TMsgIcon Icon = TMsgIcon::None;
    TMsgButtons Buttons = TMsgButtons::Ok;
    int DefaultButton = mrOk;
    QWidget* Owner = nullptr;
};

struct TServices {
    std::function<QTime()> timeOfDay;          // local time of day
    std::function<std::int64_t()> monotonicNs; // a clock that never jumps
    std::function<std::int64_t()> calendarSeconds;
    std::function<std::uint32_t()> nextRandom; // when set, replaces the generator's draws
    std::function<void(QWidget* owner, const QString& address)> openAddress;
    std::function<QString()> executablePath;
    // When set, message boxes are not shown: the function answers them.
    std::function<int(const TMessageBoxRequest&)> messageBox;
    // When set, a modal form is shown but runs no event loop of its own: the function drives it
    // and returns; a form still without a modal result then closes with mrCancel.
    std::function<void(TForm&)> modal;
};

TServices& Services();

// Restores every service as it was when constructed.
class ScopedServices {
public:
    ScopedServices() : saved_(Services()) {}
    ~ScopedServices() { Services() = saved_; }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    TServices saved_;
};

QTime TimeOfDay();
std::int64_t MonotonicNs();
std::int64_t CalendarSeconds();

// The game's pseudo-random generator: reseeded at every reset, draws of at most 31 bits.
void Randomize(std::uint32_t seed);
int Random(int n); // 0 .. n-1

// Hands an address or a file path to the desktop (the browser or viewer); the result is not
// examined. The address is one argument of one program: no command interpreter sees it.
void OpenAddress(QWidget* owner, const QString& address);

QString ExecutablePath();
