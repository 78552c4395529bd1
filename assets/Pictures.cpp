// SPDX-License-Identifier: MIT
#include "assets/Pictures.h"

#include <QImageReader>
#include <QString>

namespace {

QPixmap Load(const char* name) {
    // Read by Qt's own PNG reader: left to guess the format, the reader would first load every
    // image format plugin installed to ask each of them.
    QImageReader reader(QStringLiteral(":/pictures/") + QLatin1String(name), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImageReader(&reader);
}

QPixmap SendGlyphHalf(int index) {
    return Load("send-glyph.png").copy(18 * index, 0, 18, 18);
}

} // namespace

QPixmap PictureScoreFrame() {
    return Load("score-frame.png");
}
QPixmap PictureSuccessFrame() {
    return Load("success-frame.png");
}
QPixmap PictureFailerFrame() {
    return Load("failer-frame.png");
}
QPixmap PicturePercentFrame() {
    return Load("percent-frame.png");
}
QPixmap PictureSpeedFrame() {
    return Load("speed-frame.png");
}
QPixmap PictureStartBanner() {
    return Load("start-banner.png");
}
QPixmap PictureRulesGuide() {
    return Load("rules-guide.png");
}
QPixmap PictureHighScoreBanner() {
    return Load("high-score-banner.png");
}
QPixmap PictureThanksBanner() {
    return Load("thanks-banner.png");
}
QPixmap PictureButtonFace() {
    return Load("button-face.png");
}
QPixmap PictureSendGlyph() {
    return SendGlyphHalf(0);
}
QPixmap PictureSendGlyphDisabled() {
    return SendGlyphHalf(1);
}
QPixmap PictureSendGlyphStrip() {
    return Load("send-glyph-keyed.png");
}

QIcon ApplicationIcon() {
    QIcon icon;
    // Read here, not named to the icon: an icon given a file asks every image format plugin
    // about it (see Load).
    for (const int size : {32, 48, 64, 128, 256})
        icon.addPixmap(Load(qPrintable(QStringLiteral("icons/zanmira-%1.png").arg(size))));
    return icon;
}
