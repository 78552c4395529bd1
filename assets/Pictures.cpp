// SPDX-License-Identifier: MIT
#include "assets/Pictures.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QString>

namespace {

// Read by Qt's own PNG reader: left to guess the format, the reader would first load every
// image format plugin installed to ask each of them.
QPixmap readPng(const QString& file) {
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImageReader(&reader);
}

// Where a screen shows more than one device pixel to a pixel (a HiDPI screen, QT_SCALE_FACTOR),
// the picture drawn at twice the density, name@2x.png, with a device pixel ratio of 2: painted,
// it covers the same pixels as the 1× picture, at full sharpness. Any density above 1 takes the
// 2× drawing (a shrunk picture looks better than an enlarged one); as with Qt's own look-up of
// @2x files, QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING keeps to the 1× ones.
QPixmap load(const char* name) {
    const QString file = QStringLiteral(":/pictures/") + QLatin1String(name);
    const bool dense = qGuiApp && qGuiApp->devicePixelRatio() > 1 &&
                       qEnvironmentVariableIsEmpty("QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING");
    if (!dense)
        return readPng(file);
    QPixmap picture =
        readPng(QString(file).insert(file.lastIndexOf(QLatin1Char('.')), QLatin1String("@2x")));
    picture.setDevicePixelRatio(2);
    return picture;
}

QPixmap sendGlyphHalf(int index) {
    const QPixmap strip = load("send-glyph.png");
    const int side = 18 * int(strip.devicePixelRatio());
    QPixmap half = strip.copy(side * index, 0, side, side);
    half.setDevicePixelRatio(strip.devicePixelRatio());
    return half;
}

} // namespace

QPixmap pictureScoreFrame() {
    return load("score-frame.png");
}
QPixmap pictureSuccessFrame() {
    return load("success-frame.png");
}
QPixmap pictureFailerFrame() {
    return load("failer-frame.png");
}
QPixmap picturePercentFrame() {
    return load("percent-frame.png");
}
QPixmap pictureSpeedFrame() {
    return load("speed-frame.png");
}
QPixmap pictureStartBanner() {
    return load("start-banner.png");
}
QPixmap pictureRulesGuide() {
    return load("rules-guide.png");
}
QPixmap pictureHighScoreBanner() {
    return load("high-score-banner.png");
}
QPixmap pictureThanksBanner() {
    return load("thanks-banner.png");
}
QPixmap pictureButtonFace() {
    return load("button-face.png");
}
QPixmap pictureSendGlyph() {
    return sendGlyphHalf(0);
}
QPixmap pictureSendGlyphDisabled() {
    return sendGlyphHalf(1);
}
QPixmap pictureSendGlyphStrip() {
    return load("send-glyph-keyed.png");
}

QIcon applicationIcon() {
    QIcon icon;
    // Read here, not named to the icon: an icon given a file asks every image format plugin
    // about it (see ReadPng). Each size is drawn for itself, at one device pixel to a pixel.
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(readPng(QStringLiteral(":/pictures/icons/zanmira-%1.png").arg(size)));
    return icon;
}
