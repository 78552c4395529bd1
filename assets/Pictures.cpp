// SPDX-License-Identifier: MIT
#include "assets/Pictures.h"

#include <QString>

namespace {

QPixmap Load(const char* name) {
    return QPixmap(QStringLiteral(":/pictures/") + QLatin1String(name));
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
    for (const int size : {32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/pictures/icons/zanmira-%1.png").arg(size),
                     QSize(size, size));
    return icon;
}
