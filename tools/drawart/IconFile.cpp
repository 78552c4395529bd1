// SPDX-License-Identifier: MIT
#include "IconFile.h"

#include <QtEndian>

#include <algorithm>
#include <stdexcept>

namespace drawart {

namespace {

void put16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

// Pixels are turned into two bit arrays first, one of 4-bit colour indexes and one of mask bits,
// since their sizes go into headers that precede them. A width, height, palette size or opaque
// colour that the format here cannot hold throws std::invalid_argument, so no partial file is
// returned.
QByteArray iconFile(const QImage& source, const std::vector<QRgb>& palette) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    if (palette.size() != 16 || w > 256 || h > 256 || w % 8 != 0)
        throw std::invalid_argument("unsupported icon size or palette");

    // A 32 pixel row takes 16 bytes of colour and 4 of mask; at 16 pixels the mask needs 2 bytes
    // and is padded to 4.
    const int xorStride = (w / 2 + 3) / 4 * 4; // 4 bits a pixel, rows padded to 32 bits
    const int andStride = (w / 8 + 3) / 4 * 4; // 1 bit a pixel
    QByteArray xorBits(xorStride * h, '\0');
    QByteArray andBits(andStride * h, '\0');
    for (int y = 0; y < h; ++y) {
        const int row = h - 1 - y; // bottom-up
        for (int x = 0; x < w; ++x) {
            const QRgb px = image.pixel(x, y);
            int index = 0;
            if (qAlpha(px) < 128) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in the row's second
                // byte. The colour index stays 0 for such a pixel.
                andBits[row * andStride + x / 8] =
                    char(andBits[row * andStride + x / 8] | (0x80 >> (x % 8)));
            } else {
                // Alpha is forced to 0xFF before the search, so palette entries must be fully
                // opaque to match.
                const auto it = std::find(palette.begin(), palette.end(), px | 0xFF000000u);
                if (it == palette.end())
                    throw std::invalid_argument("icon pixel outside the palette");
                index = int(it - palette.begin());
            }
            char& b = xorBits[row * xorStride + x / 2];
            // Even x fills the high half of the byte and odd x the low half. OR is enough because
            // the array starts zeroed.
            b = char(x % 2 == 0 ? (b | (index << 4)) : (b | index));
        }
    }

    // For 32 × 32 this is 40 + 64 + 512 + 128 = 744 bytes.
    const quint32 imageBytes = 40 + 16 * 4 + quint32(xorBits.size() + andBits.size());
    QByteArray out;
    // ICONDIR
    put16(out, 0);
    put16(out, 1); // icon
    put16(out, 1); // one image
    // ICONDIRENTRY
    out.append(char(w == 256 ? 0 : w));
    // One byte holds at most 255, so 256 is stored as 0.
    out.append(char(h == 256 ? 0 : h));
    out.append(char(16)); // colours
    out.append(char(0));
    put16(out, 1); // planes
    put16(out, 4); // bits per pixel
    put32(out, imageBytes);
    // The image data starts right after the 6-byte directory and its single 16-byte entry; a
    // second entry would move it.
    put32(out, 6 + 16);
    // BITMAPINFOHEADER; the height counts the colour image and the mask
    put32(out, 40);
    put32(out, quint32(w));
    put32(out, quint32(2 * h));
    put16(out, 1);
    put16(out, 4);
    put32(out, 0); // no compression
    put32(out, quint32(xorBits.size() + andBits.size()));
    put32(out, 0);
    put32(out, 0);
    put32(out, 16);
    put32(out, 0);
    // Entries are stored blue first and must keep the palette's order, because the pixels refer to
    // them by position.
    for (const QRgb c : palette) {
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        out.append(char(0));
    }
    out.append(xorBits);
    out.append(andBits);
    return out;
}

} // namespace drawart
