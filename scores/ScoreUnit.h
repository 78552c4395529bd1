#pragma once
// The results dialog, shown at the end of every game.

#include "platform/Form.h"

class TScoreForm : public TForm {
    Q_OBJECT
public:
    explicit TScoreForm(QWidget* owner);
};
