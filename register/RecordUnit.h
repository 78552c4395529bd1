// SPDX-License-Identifier: MIT
#pragma once
// The registration dialog: the player's name and URL for the online ranking, and the send
// button that hands the registration request to the browser. It is given the name and URL to
// show and tells, as it closes, those to remember (fieldsKept), which its owner keeps between
// showings. Given a game's answers to send (online/AnswersUpload.h), the send button first
// sends them to the site with the record the request carries, waiting for the site's answer no
// longer than the upload's time limit, and then hands the request to the browser all the same.

#include "base/GameFigures.h"
#include "forms/Controls.h"
#include "forms/Form.h"
#include "online/AnswersUpload.h"
#include "register/FieldGuard.h"
#include "register/RegistrationFields.h"

#include <QLineEdit>
#include <QPushButton>
#include <string>

class TRecordForm : public TForm {
    Q_OBJECT
public:
    TRecordForm(QWidget* owner, const GameSummary& figures, RegistrationFields remembered,
                std::string recordUrl, PendingUpload upload = {});

    // The mode taken when the dialog is shown: 4, 3, or 0 when no mode button was checked.
    int gameKind() const { return gameKind_; }

    // The longest name, in characters, and the longest URL, in Shift_JIS bytes.
    static constexpr int kMaxNameLength = 15;
    static constexpr int kMaxUrlBytes = 100;

signals:
    // The dialog is closing, however: the name and URL to remember, as the player left them.
    void fieldsKept(const RegistrationFields& fields);

protected:
    // While the answers are on their way the dialog stays: the send has begun.
    void closeEvent(QCloseEvent* event) override;

private:
    // --- Controls, in the order of the window's design ---
    TLabel* introLine1_;
    TLabel* introLine2_;
    TLabel* labelName_;
    QLineEdit* editName_;
    TLabel* nameRuleNote_;
    TLabel* nameStatus_;
    TLabel* labelUrl_;
    QLineEdit* editUrl_;
    TBitBtn* sendButton_;
    TLabel* sendNoteLine1_;
    TLabel* sendNoteLine2_;
    TBitBtn* cancelButton_;
    QPushButton* policyButton_;

    // What the player's edits of the two fields may do.
    FieldGuard* nameGuard_;
    FieldGuard* urlGuard_;

    // --- Events ---
    void onShown();
    void onClosing();
    void checkName();
    void sendRegistration();
    void showPolicy();

    // The scrambled score record of the game's figures as shown, stamped with the time of day.
    std::string buildRecord() const;

    // A remembered text as the dialog was given it, and as its field first showed it.
    struct Remembered {
        std::string remembered;
        QString shown;
    };
    static std::string fieldBytes(const QLineEdit* edit, const Remembered& remembered);
    static std::string writtenBack(const QLineEdit* edit, const Remembered& remembered);
    void createControls();

    GameSummary figures_;
    RegistrationFields remembered_;
    std::string recordUrl_;
    PendingUpload upload_;
    int gameKind_ = 0;
    bool sending_ = false;

    Remembered name_;
    Remembered url_;
};
