// SPDX-License-Identifier: MIT
#include "register/FieldGuard.h"

#include "base/Sjis.h"

#include <QLineEdit>
#include <algorithm>

namespace {

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

} // namespace

FieldGuard::FieldGuard(QLineEdit* edit, Limit kind, int limit)
    : QValidator(edit), edit_(edit), kind_(kind), limit_(limit), current_(edit->text()) {
    held_.insert(current_);
    // A line edit cuts even a text set from outside at its own limit: the guard keeps the limit.
    edit->setMaxLength(32767);
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        current_ = text;
        held_.insert(text);
    });
    edit->setValidator(this);
}

void FieldGuard::fill(const QString& text) {
    filling_ = true;
    edit_->setText(text);
    filling_ = false;
}

qsizetype FieldGuard::fitting(const QString& kept, const QString& inserted) const {
    if (kind_ == Limit::Characters)
        return std::clamp<qsizetype>(limit_ - kept.size(), 0, inserted.size());
    qsizetype room = limit_ - qsizetype(toSjisExact(kept).size());
    qsizetype taken = 0;
    for (; taken < inserted.size(); ++taken) {
        room -= qsizetype(toSjis(QString(inserted[taken])).size());
        if (room < 0)
            break;
    }
    return taken;
}

QValidator::State FieldGuard::validate(QString& input, int& pos) const {
    // A line edit takes a refused edit back only while its text was taken: never refuse the
    // filled text, nor a text the field has held before.
    if (filling_ || held_.contains(input))
        return Acceptable;

    // The edit, as the part of the text it replaced: what stayed before and after it.
    const qsizetype shorter = std::min(current_.size(), input.size());
    qsizetype before = 0;
    while (before < shorter && current_[before] == input[before])
        ++before;
    qsizetype after = 0;
    while (after < shorter - before &&
           current_[current_.size() - 1 - after] == input[input.size() - 1 - after])
        ++after;
    const QString head = input.left(before);
    const QString tail = input.right(after);
    const QString inserted = input.mid(before, input.size() - before - after);
    if (inserted.isEmpty())
        return Acceptable; // only taken away

    if (std::any_of(inserted.cbegin(), inserted.cend(), isControl) || !sjisCanEncode(inserted))
        return Invalid;
    // What does not fit is cut, down to nothing: then the edit is refused.
    const qsizetype taken = fitting(head + tail, inserted);
    if (taken == 0)
        return Invalid;
    if (taken < inserted.size()) {
        input = head + inserted.left(taken) + tail;
        pos = int(before + taken);
    }
    return Acceptable;
}
