// SPDX-License-Identifier: MIT
#pragma once
// What the player's edits may do to one of the registration dialog's fields. The dialog fills a
// field with a remembered text as it is; every edit after that is held to the field's rules:
// what it puts in holds no control character and only characters that Shift_JIS holds, and the
// text it leaves stays within the field's limit (an insertion too long for the room left is
// cut). An edit that only takes characters away is always taken, so that a remembered text that
// breaks the rules can still be mended.

#include <QSet>
#include <QString>
#include <QValidator>

class QLineEdit;

class FieldGuard : public QValidator {
    Q_OBJECT
public:
    enum class Limit {
        Characters, // at most so many characters
        SjisBytes   // at most so many bytes of Shift_JIS (a double-byte character counts two)
    };

    // Guards the edit from now on.
    FieldGuard(QLineEdit* edit, Limit kind, int limit);

    // Puts a text into the field that is not held to the rules.
    void fill(const QString& text);

    State validate(QString& input, int& pos) const override;

private:
    // How many of the inserted characters fit beside the kept ones.
    qsizetype fitting(const QString& kept, const QString& inserted) const;

    QLineEdit* edit_;
    Limit kind_;
    int limit_;
    QString current_;
    // Every text the field has held: undo and redo go back to them.
    QSet<QString> held_;
    bool filling_ = false;
};
