#pragma once
// The few services that the game takes from the outside world. Each is real by default;
// tests replace them (ScopedServices restores the real ones) to drive time and answer boxes.

#include <QByteArray>
#include <QString>
#include <QTime>
#include <cstdint>
#include <functional>
#include <utility>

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

// A path as the file system holds it. On Unix that is bytes, which need not be valid UTF-8 (a
// folder named in Shift_JIS on an older system): text would replace such bytes, so the system's
// answers keep theirs. Tests name paths as text.
struct TSystemName {
    QByteArray Bytes;
    TSystemName() = default;
    TSystemName(const QString& text); // as SystemBytes(text)
    explicit TSystemName(QByteArray bytes) : Bytes(std::move(bytes)) {}
};

// Text and the file system's bytes for it: on Unix QFile::encodeName and decodeName, elsewhere
// UTF-8 (names there are text already). SystemText of bytes that are not valid UTF-8 replaces
// them; only SystemBytes(SystemText(b)) == b tells that the text names the same file.
QByteArray SystemBytes(const QString& text);
QString SystemText(const QByteArray& bytes);

struct TServices {
    std::function<QTime()> timeOfDay;          // local time of day
    std::function<std::int64_t()> monotonicNs; // a clock that never jumps
    std::function<std::int64_t()> calendarSeconds;
    std::function<std::uint32_t()> nextRandom; // when set, replaces the generator's draws
    std::function<void(QWidget* owner, const QString& address)> openAddress;
    std::function<TSystemName()> executablePath;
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

// The running program's file, as the system names it; empty when unknown.
QByteArray ExecutablePath();
