#pragma once
// The main window.

#include "platform/Form.h"

class TGameForm : public TForm {
    Q_OBJECT
public:
    explicit TGameForm(QWidget* owner);
};

extern TGameForm* GameForm;
