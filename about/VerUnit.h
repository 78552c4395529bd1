#pragma once
// The version dialog.

#include "platform/Form.h"

class TVersionForm : public TForm {
    Q_OBJECT
public:
    explicit TVersionForm(QWidget* owner);
};
