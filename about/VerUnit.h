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
    TImage* iconImage_;
    TLabel* labelNameJa_;
    TLabel* labelName_;
    TLabel* labelVersion_;
    TBevel* separatorLine_;
    TLabel* labelCopyright_;
    TLabel* labelSiteCaption_;
    TLabel* labelMailCaption_;
    TBitBtn* okButton_;
    QLineEdit* siteAddressField_;
    QLineEdit* mailAddressField_;

    void onShown();
};
