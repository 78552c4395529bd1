// SPDX-License-Identifier: MIT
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

private:
    // --- Controls, in the order of the dialog's design ---
    TImage* iconImage;
    TLabel* labelNameJa;
    TLabel* labelName;
    TLabel* labelVersion;
    TBevel* separatorLine;
    TLabel* labelCopyright;
    TLabel* labelSiteCaption;
    TLabel* labelMailCaption;
    TBitBtn* okButton;
    QLineEdit* siteAddressField;
    QLineEdit* mailAddressField;

    void onShown();
};
