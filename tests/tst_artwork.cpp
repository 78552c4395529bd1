// SPDX-License-Identifier: MIT
// The pictures as the game loads them: sizes, colours, and the room they leave for the number
// labels that lie over them. Whether the committed files are what tools/drawart draws now is
// checked by `tools/drawart/redraw --check` (it needs the fonts, which the tests do not).

#include "assets/Pictures.h"

#include <QFile>
#include <QSet>
#include <QTest>
#include <QtEndian>

struct Px {
    int x;
    int y;
    QRgb colour;
};
Q_DECLARE_METATYPE(QList<Px>)

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kPaleYellow = 0xFFFFFFDF;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kNavy = 0xFF000080;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kMaroon = 0xFF800000;
constexpr QRgb kLime = 0xFF00FF00;
constexpr QRgb kGreen = 0xFF008000;
constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kOlive = 0xFF808000;

QImage argb(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

int count(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// The stroke of a 120 × 60 frame whose top edge is lowered by 5: 3 pixels of the main colour
// and the darker edge inside the top and left strokes and outside the bottom and right ones;
// the caption's gap begins at x 14.
QList<Px> counterStroke(QRgb main, QRgb edge) {
    return {
        {1, 30, main},   {3, 30, edge},    {4, 30, kWhite},   // left
        {100, 6, main},  {100, 8, edge},   {100, 9, kWhite},  // top
        {60, 57, main},  {60, 59, edge},   {60, 55, kWhite},  // bottom
        {117, 30, main}, {119, 30, edge},  {115, 30, kWhite}, // right
        {13, 6, main},   {15, 6, kWhite},                     // the gap's start
        {0, 5, kWhite},  {119, 0, kWhite},                    // outside the rounded corners
    };
}

// Label rectangles relative to the frame under them, from the main window's layout.
const QRect kScoreLabel(16, 24, 129, 55);
const QRect kCountLabel(16, 15, 89, 41);   // LabelSuccess, LabelFailer
const QRect kPercentLabel(16, 15, 92, 41); // LabelPercent at its design width (right edge fixed)
const QRect kNowSpeedLabel(46, 14, 50, 19);
const QRect kSpeedLabel(46, 33, 50, 19);

} // namespace

class ArtworkTest : public QObject {
    Q_OBJECT
private slots:
    void pictures_data();
    void pictures();
    void bannersAreLettered_data();
    void bannersAreLettered();
    void sendGlyph();
    void applicationIcon();
    void iconFile();
};

// Every picture: its size, pixels of known colour, and rectangles that must be plain (for a
// frame, those under its number labels: no stroke or caption may reach into them).
void ArtworkTest::pictures_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<Px>>("pixels");
    QTest::addColumn<QList<QRect>>("plain");
    QTest::addColumn<QRgb>("plainColour");

    const QRgb cyan = 0xFF00FFFF;
    const QRgb paleCyan = 0xFF80FFFF;
    QTest::newRow("score") << argb(pictureScoreFrame()) << QSize(160, 85)
                           << QList<Px>{
                                  {1, 45, kBlue},     {3, 45, cyan},     {4, 45, paleCyan},
                                  {5, 45, kWhite},    {150, 7, kBlue},   {150, 9, cyan},
                                  {150, 10, paleCyan}, {150, 11, kWhite}, {80, 81, kBlue},
                                  {80, 83, cyan},     {80, 84, paleCyan}, {156, 45, kBlue},
                                  {158, 45, cyan},    {159, 45, paleCyan}, {154, 45, kWhite},
                                  {13, 7, kBlue},     {15, 7, kWhite},
                              }
                           << QList<QRect>{kScoreLabel} << kWhite;
    QTest::newRow("success") << argb(pictureSuccessFrame()) << QSize(120, 60)
                             << counterStroke(kBlue, kNavy) << QList<QRect>{kCountLabel} << kWhite;
    QTest::newRow("failer") << argb(pictureFailerFrame()) << QSize(120, 60)
                            << counterStroke(kRed, kMaroon) << QList<QRect>{kCountLabel} << kWhite;
    QTest::newRow("percent") << argb(picturePercentFrame()) << QSize(120, 60)
                             << counterStroke(kLime, kGreen) << QList<QRect>{kPercentLabel}
                             << kWhite;
    QTest::newRow("speed") << argb(pictureSpeedFrame()) << QSize(120, 60)
                           << counterStroke(kYellow, kOlive)
                           << QList<QRect>{kNowSpeedLabel, kSpeedLabel} << kWhite;
    // Only the left 358 columns of the start banner are seen: nothing may stand in the rest.
    QTest::newRow("start") << argb(pictureStartBanner()) << QSize(360, 60)
                           << QList<Px>{{0, 0, kWhite}, {359, 59, kWhite}}
                           << QList<QRect>{{358, 0, 2, 60}, {0, 0, 360, 1}, {0, 0, 1, 60}}
                           << kWhite;
    QTest::newRow("rules") << argb(pictureRulesGuide()) << QSize(255, 19)
                           << QList<Px>{{0, 0, kWhite}, {254, 0, kWhite}}
                           << QList<QRect>{{0, 0, 2, 19}, {253, 0, 2, 19}} << kWhite;
    QTest::newRow("high score") << argb(pictureHighScoreBanner()) << QSize(300, 40)
                                << QList<Px>{{0, 0, kPaleYellow}}
                                << QList<QRect>{{0, 0, 300, 1}, {0, 39, 300, 1}, {0, 0, 1, 40}}
                                << kPaleYellow;
    QTest::newRow("thanks") << argb(pictureThanksBanner()) << QSize(300, 40)
                            << QList<Px>{{0, 0, kPaleYellow}}
                            << QList<QRect>{{0, 0, 300, 1}, {0, 39, 300, 1}, {299, 0, 1, 40}}
                            << kPaleYellow;
    // White along the top and left, grey along the bottom and right, grey in the top-right and
    // bottom-left corners, flat pale yellow within.
    const QRgb grey = 0xFF7F7F7F;
    QTest::newRow("button face") << argb(pictureButtonFace()) << QSize(250, 21)
                                 << QList<Px>{{0, 0, kWhite},  {100, 0, kWhite}, {0, 10, kWhite},
                                              {249, 0, grey},  {0, 20, grey},    {249, 20, grey},
                                              {100, 20, grey}, {249, 10, grey}}
                                 << QList<QRect>{{1, 1, 248, 19}} << kPaleYellow;
}

void ArtworkTest::pictures() {
    QFETCH(QImage, picture);
    QFETCH(QSize, size);
    QFETCH(QList<Px>, pixels);
    QFETCH(QList<QRect>, plain);
    QFETCH(QRgb, plainColour);

    QCOMPARE(picture.size(), size);
    for (const Px& p : pixels)
        QVERIFY2(picture.pixel(p.x, p.y) == p.colour,
                 qPrintable(QStringLiteral("pixel %1,%2 is #%3, expected #%4")
                                .arg(p.x)
                                .arg(p.y)
                                .arg(picture.pixel(p.x, p.y) & 0xFFFFFF, 6, 16, QChar('0'))
                                .arg(p.colour & 0xFFFFFF, 6, 16, QChar('0'))));
    for (const QRect& r : plain)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                QVERIFY2(picture.pixel(x, y) == plainColour,
                         qPrintable(QStringLiteral("pixel %1,%2 inside %3,%4 %5x%6 is not plain")
                                        .arg(x)
                                        .arg(y)
                                        .arg(r.x())
                                        .arg(r.y())
                                        .arg(r.width())
                                        .arg(r.height())));
}

// The lettering: pure ink over a shadow in its light tint, both really there.
void ArtworkTest::bannersAreLettered_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QRgb>("ink");
    QTest::addColumn<QRgb>("shadow");
    QTest::newRow("start") << argb(pictureStartBanner()) << kBlue << QRgb(0xFF8DCFF4);
    QTest::newRow("rules") << argb(pictureRulesGuide()) << kRed << QRgb(0xFFF4CF8D);
    QTest::newRow("high score") << argb(pictureHighScoreBanner()) << kRed << QRgb(0xFFF9CD8A);
    QTest::newRow("thanks") << argb(pictureThanksBanner()) << kBlue << QRgb(0xFFC0C0FF);
    // The speed frame's inside rows are olive lettering.
    QTest::newRow("speed rows") << argb(pictureSpeedFrame()).copy(4, 12, 112, 43) << kOlive
                                << kOlive;
}

void ArtworkTest::bannersAreLettered() {
    QFETCH(QImage, picture);
    QFETCH(QRgb, ink);
    QFETCH(QRgb, shadow);
    QVERIFY2(count(picture, ink) >= 30, "too little ink");
    QVERIFY2(count(picture, shadow) >= 5, "no shadow");
}

// The send button's glyph: two 18 × 18 halves with real transparency, and the olive-keyed
// strip they come from, pixel for pixel the same apart from the key colour.
void ArtworkTest::sendGlyph() {
    const QImage normal = argb(pictureSendGlyph());
    const QImage disabled = argb(pictureSendGlyphDisabled());
    const QImage strip = argb(pictureSendGlyphStrip());
    QCOMPARE(normal.size(), QSize(18, 18));
    QCOMPARE(disabled.size(), QSize(18, 18));
    QCOMPARE(strip.size(), QSize(36, 18));

    QSet<QRgb> colours;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 36; ++x) {
            const QRgb keyed = strip.pixel(x, y);
            const QRgb real = (x < 18 ? normal : disabled).pixel(x % 18, y);
            colours.insert(keyed);
            if (keyed == kSendGlyphKeyColour)
                QCOMPARE(qAlpha(real), 0);
            else
                QCOMPARE(real, keyed);
        }
    QVERIFY(colours.size() <= 16);
    QCOMPARE(strip.pixel(0, 0), kSendGlyphKeyColour);
    QCOMPARE(strip.pixel(35, 17), kSendGlyphKeyColour);
    QCOMPARE(qAlpha(normal.pixel(0, 0)), 0);
    // A green mark when enabled; only grey and white when disabled.
    QVERIFY(count(normal, kGreen) >= 10);
    QVERIFY(count(normal, 0xFF000000) >= 10);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) {
            const QRgb p = disabled.pixel(x, y);
            QVERIFY(qAlpha(p) == 0 || p == 0xFF808080 || p == kWhite);
        }
    QVERIFY(count(disabled, 0xFF808080) >= 10);
}

// The icon: every size with a transparent background around an opaque middle; at 32 pixels
// a plain mask and nothing but the four game colours, all of them.
void ArtworkTest::applicationIcon() {
    const QIcon icon = ::applicationIcon();
    for (const int size : {32, 48, 64, 128, 256}) {
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
                 qPrintable(QString::number(size)));
        const QImage image = argb(icon.pixmap(size));
        QCOMPARE(image.size(), QSize(size, size));
        const int e = size - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(e, 0), QPoint(0, e), QPoint(e, e)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }

    const QImage small = argb(icon.pixmap(32));
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = small.pixel(x, y);
            QVERIFY(qAlpha(p) == 0 || qAlpha(p) == 255);
            if (qAlpha(p) == 255)
                colours.insert(p);
        }
    QCOMPARE(colours, (QSet<QRgb>{kBlue, kGreen, kYellow, kRed}));
    // Red is in front: the middle of the icon is red.
    QCOMPARE(small.pixel(16, 16), kRed);
}

// The Windows icon file: one 32 × 32 image of 4 bits a pixel with its AND mask, the same
// picture as the 32 pixel PNG.
void ArtworkTest::iconFile() {
    QFile file(":/pictures/zanmira.ico");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray ico = file.readAll();
    const auto* b = reinterpret_cast<const uchar*>(ico.constData());
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(b + at); };
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(b + at); };

    QCOMPARE(u16(0), 0);
    QCOMPARE(u16(2), 1); // an icon
    QCOMPARE(u16(4), 1); // one image
    QCOMPARE(int(b[6]), 32);
    QCOMPARE(int(b[7]), 32);
    QCOMPARE(int(b[8]), 16); // colours
    QCOMPARE(u16(12), 4);    // bits per pixel
    const quint32 bytes = u32(14);
    const quint32 at = u32(18);
    QCOMPARE(qsizetype(at + bytes), ico.size());
    QCOMPARE(u32(at), 40u);     // BITMAPINFOHEADER
    QCOMPARE(u32(at + 4), 32u); // width
    QCOMPARE(u32(at + 8), 64u); // colour image and mask
    QCOMPARE(u16(at + 14), 4);

    const quint32 palette = at + 40;
    const quint32 colourBits = palette + 16 * 4;
    const quint32 maskBits = colourBits + 32 * 16;
    QCOMPARE(qsizetype(maskBits + 32 * 4), ico.size());

    const QImage png = argb(::applicationIcon().pixmap(32));
    for (int y = 0; y < 32; ++y) {
        const int row = 31 - y; // stored bottom-up
        for (int x = 0; x < 32; ++x) {
            const bool transparent = b[maskBits + row * 4 + x / 8] & (0x80 >> (x % 8));
            const uchar pair = b[colourBits + row * 16 + x / 2];
            const int index = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
            const uchar* q = b + palette + 4 * index;
            const QRgb colour = qRgb(q[2], q[1], q[0]);
            const QRgb expected = png.pixel(x, y);
            QCOMPARE(transparent, qAlpha(expected) == 0);
            if (!transparent)
                QCOMPARE(colour, expected);
        }
    }
}

QTEST_MAIN(ArtworkTest)
#include "tst_artwork.moc"
