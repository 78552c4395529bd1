// SPDX-License-Identifier: MIT
#pragma once
// The application object: title, hint timing, the main form, the message loop, message boxes,
// the key dispatch of the game's windows, and the display of exceptions that escape a handler.

#include "forms/Seams.h"

#include <QApplication>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class TForm;
class QKeyEvent;

// The form layer's own exception class: what escapes start-up is shown, then the program ends.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    QString title() const;
    void setTitle(const QString& title);
    int hintPause() const { return hintPause_; }
    void setHintPause(int ms) { hintPause_ = ms; }
    int hintHidePause() const { return hintHidePause_; }
    void setHintHidePause(int ms) { hintHidePause_ = ms; }

    void initialize();

    // Constructs a form owned by the application; the first one created is the main form.
    template <class T> void createForm(T*& reference) {
        reference = new T(nullptr);
        adopt(reference);
    }
    TForm* mainForm() const { return mainForm_; }

    // Shows the main form and runs the message loop until it has closed.
    void run();

    // The modal message box, owned by the active window; the caption defaults to the title.
    int messageBox(const QString& text, const QString& caption = {}, TMsgIcon icon = TMsgIcon::None,
                   TMsgButtons buttons = TMsgButtons::Ok, int defaultButton = MrNone);
    // Shows the message of an exception that escaped a handler, captioned with the title.
    void showException(const std::exception& error);

    // Offers a key to a form: its menu's shortcuts, then its actions in list order, then
    // default, cancel and access-key buttons. Returns whether the key was consumed; a key that
    // was not goes on to the focused control.
    static bool dispatchKey(TForm* form, QKeyEvent* event);
    // Whether the form's menu, actions or buttons hold the key at all.
    static bool holdsKey(TForm* form, QKeyEvent* event);

private:
    void adopt(TForm* form);

    class Core;
    std::unique_ptr<Core> core_;
    TForm* mainForm_ = nullptr;
    QString title_;
    int hintPause_ = 500;
    int hintHidePause_ = 2500;
};

extern TApplication* theApplication;

// Runs a handler; an exception that escapes it is shown by the application object.
void safeCall(const std::function<void()>& handler);
