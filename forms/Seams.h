// SPDX-License-Identifier: MIT
#pragma once
// The window layer's own seams on top of the base services: message boxes and modal runs,
// which tests answer or drive instead of a person (ScopedServices restores both sets).

#include "base/Seams.h"

#include <QString>
#include <functional>

class QWidget;
class TForm;

// Classic modal results, also the answers of message boxes.
enum TModalResult : int { MrNone = 0, MrOk = 1, MrCancel = 2, MrYes = 6, MrNo = 7 };

enum class TMsgIcon { None, Information, Warning, Question, Error };
enum class TMsgButtons { Ok, YesNo };

struct MessageBoxRequest {
    QString text;
    QString caption;
    TMsgIcon icon = TMsgIcon::None;
    TMsgButtons buttons = TMsgButtons::Ok;
    int defaultButton = MrOk;
    QWidget* owner = nullptr;
};

struct FormServiceSeams {
    // When set, message boxes are not shown: the function answers them.
    std::function<int(const MessageBoxRequest&)> messageBox;
    // When set, a modal form is shown but runs no event loop of its own: the function drives it
    // and returns; a form still without a modal result then closes with mrCancel.
    std::function<void(TForm&)> modal;
};

FormServiceSeams& formServices();

// Restores the base services and the window layer's as they were when constructed.
class ScopedFormServices : public ScopedServices {
public:
    ScopedFormServices() : saved_(formServices()) {}
    ~ScopedFormServices() { formServices() = saved_; }

private:
    FormServiceSeams saved_;
};
