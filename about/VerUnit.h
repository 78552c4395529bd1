#pragma once
// The version dialog: the application icon, the titles, the version and the author's contact
// data. Each showing is a new dialog, released when it closes.

#include "forms/Controls.h"
#include "forms/Form.h"

#include <QLineEdit>

class TVersionForm : public TForm {
    Q_OBJECT
public:
    explicit TVersionForm(QWidget* owner);

    // --- Controls, in the order of the dialog's design ---
    TImage* Image1;
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TBevel* Bevel1;
    TLabel* Label4;
    TLabel* Label5;
    TLabel* Label6;
    TBitBtn* BitBtn1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;

    void FormShow(QObject* sender);
};
