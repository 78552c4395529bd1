// SPDX-License-Identifier: MIT
#pragma once
// The look that the main window and the results dialog share: the score's face and colour.

#include "forms/Colors.h"
#include "forms/Controls.h"

#include <QFont>

// The face of the big numbers.
inline QFont figureFont(int pixels) {
    return makeFont(QStringLiteral("Arial"), pixels, false, true);
}
inline QFont scoreFont() {
    return figureFont(48);
}
// Blue while the score is zero or more, red below.
inline QColor scoreColor(double score) {
    return score >= 0 ? kClBlue : kClRed;
}
