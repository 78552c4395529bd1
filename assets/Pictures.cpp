// SPDX-License-Identifier: MIT
#include "assets/Pictures.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QString>

namespace {

// Read by Qt's own PNG reader: left to guess the format, the reader would first load every
// image format plugin installed to ask each of them.
QPixmap ReadPng(const QString& file) {
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImageReader(&reader);
}

// Where a screen shows more than one device pixel to a pixel (a HiDPI screen, QT_SCALE_FACTOR),
// the picture drawn at twice the density, name@2x.png, with a device pixel ratio of 2: painted,
// it covers the same pixels as the 1× picture, at full sharpness. Any density above 1 takes the
// 2× drawing (a shrunk picture looks better than an enlarged one); as with Qt's own look-up of
// @2x files, QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING keeps to the 1× ones.
QPixmap Load(const char* name) {
    const QString file = QStringLiteral(":/pictures/") + QLatin1String(name);
    const bool dense = qGuiApp && qGuiApp->devicePixelRatio() > 1 &&
                       qEnvironmentVariableIsEmpty("QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING");
    if (!dense)
        return ReadPng(file);
    QPixmap picture =
        ReadPng(QString(file).insert(file.lastIndexOf(QLatin1Char('.')), QLatin1String("@2x")));
    picture.setDevicePixelRatio(2);
    return picture;
}

QPixmap SendGlyphHalf(int index) {
    const QPixmap strip = Load("send-glyph.png");
    const int side = 18 * int(strip.devicePixelRatio());
    QPixmap half = strip.copy(side * index, 0, side, side);
    half.setDevicePixelRatio(strip.devicePixelRatio());
    return half;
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
    // about it (see ReadPng). Each size is drawn for itself, at one device pixel to a pixel.
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(ReadPng(QStringLiteral(":/pictures/icons/zanmira-%1.png").arg(size)));
    return icon;
}
