// SPDX-License-Identifier: MIT
#pragma once
// Every picture of the game, drawn from scratch.

#include "Lettering.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

namespace drawart {

struct Picture {
    QString file; // path below the output folder
    QImage image;
};

// All pictures in the order they are written: the windows' pictures at 1×, the same at 2×
// (name@2x.png, twice as many pixels each way, drawn at that density), then the icon at every
// size. The icon's Windows file is separate.
std::vector<Picture> drawPictures(const Typefaces& faces);

// The sizes the application icon is drawn at.
inline constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// The application icon at size × size pixels. At 32 pixels and below it keeps to the 16 standard
// colours with a plain transparency mask; larger sizes are smoothed and use soft alpha.
QImage drawIcon(const Typefaces& faces, int size);

// The 16 colours of the classic 4-bit palette, in their usual order.
const std::vector<QRgb>& standardPalette();

} // namespace drawart
