// SPDX-License-Identifier: MIT
#pragma once
// Windows icon files.

#include <QByteArray>
#include <QImage>
#include <QRgb>

#include <vector>

namespace drawart {

// One 4-bit image with its AND mask, as a .ico file. Every opaque pixel of image must be one of
// palette's 16 colours; a pixel with alpha below 128 is transparent.
QByteArray iconFile(const QImage& image, const std::vector<QRgb>& palette);

} // namespace drawart
