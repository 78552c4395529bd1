// SPDX-License-Identifier: MIT
#include "Artwork.h"

#include "forms/Colors.h"

#include <QPainter>
#include <QRegion>

#include <cmath>
#include <utility>

namespace drawart {

namespace {

const QColor kPaleYellow(0xFF, 0xFF, 0xDF); // the results dialog's panel
const QColor kPaleCyan(0x80, 0xFF, 0xFF);

// Frames: a rounded stroke along the picture's edges with a caption in a gap of its top edge.
constexpr double kCornerRadius = 6;
constexpr int kStroke = 3;
constexpr int kGapLeft = 14; // where the gap in the top edge begins
constexpr int kGapPad = 3;   // room between the gap's ends and the caption

// A picture of w × h pixels drawn at `scale` device pixels a pixel. Painters on it draw in the
// pixels of the 1× picture; Qt scales what they draw, so every place, stroke and letter is
// rendered at the full resolution rather than enlarged afterwards.
QImage blank(int w, int h, const QColor& background, int scale) {
    QImage image(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(background);
    return image;
}

// One pixel of the 1× picture: a square of scale × scale device pixels. The button face and the
// check mark are drawn pixel by pixel; at 2× their one-pixel lines become two pixels wide, whole
// and sharp.
void setDot(QImage& image, int x, int y, const QColor& colour) {
    const int s = int(image.devicePixelRatio());
    for (int dy = 0; dy < s; ++dy)
        for (int dx = 0; dx < s; ++dx)
            image.setPixelColor(x * s + dx, y * s + dy, colour);
}

struct FrameStyle {
    QColor main;
    std::vector<QColor> edges; // the raised edge, nearest to the stroke first
    int top;                   // how far the top edge is lowered
};

// The stroke is drawn once in the main colour and, beneath it, once per edge colour shifted one
// more pixel down and to the right: the edge shows inside the top and left strokes and outside
// the bottom and right ones.
void paintFrame(QImage& image, const FrameStyle& style, int gapLeft, int gapRight) {
    const int n = int(style.edges.size());
    const QSize size = image.deviceIndependentSize().toSize();
    const QRectF outer(0, style.top, size.width() - n, size.height() - style.top - n);
    QPainterPath band;
    band.addRoundedRect(outer, kCornerRadius, kCornerRadius);
    band.addRoundedRect(outer.adjusted(kStroke, kStroke, -kStroke, -kStroke),
                        kCornerRadius - kStroke, kCornerRadius - kStroke);
    band.setFillRule(Qt::OddEvenFill);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRegion gap(gapLeft, 0, gapRight - gapLeft, style.top + kStroke + n + 1);
    painter.setClipRegion(QRegion(QRect(QPoint(0, 0), size)).subtracted(gap));
    for (int k = n; k >= 0; --k)
        painter.fillPath(band.translated(k, k), k == 0 ? style.main : style.edges[k - 1]);
}

// A white picture with a frame and its caption, which stands centred on the top stroke.
QImage captionedFrame(int w, int h, int scale, const FrameStyle& frame, QPainterPath caption,
                      const Lettering& style) {
    QRectF b = paintedBounds(caption, style);
    double dy = std::round(frame.top + kStroke / 2.0 - b.center().y());
    if (b.top() + dy < 0)
        dy = std::ceil(-b.top());
    caption.translate(std::round(kGapLeft + kGapPad - b.left()), dy);
    b = paintedBounds(caption, style);

    QImage image = blank(w, h, kClWhite, scale);
    paintFrame(image, frame, kGapLeft, int(std::ceil(b.right())) + kGapPad);
    paint(image, caption, style);
    return image;
}

// Moves path so that its painted bounds have their left edge at x (or their right edge, when
// alignRight) and their vertical centre at centreY.
QPainterPath placed(QPainterPath path, const Lettering& style, double x, double centreY,
                    bool alignRight = false) {
    const QRectF b = paintedBounds(path, style);
    path.translate(std::round(x - (alignRight ? b.right() : b.left())),
                   std::round(centreY - b.center().y()));
    return path;
}

// Heavy rounded lettering: the rounded face thickened in proportion to its size, with a soft
// light shadow about three pixels down and to the right.
Lettering heavy(const QColor& ink, const QColor& shadow, double pixelSize) {
    Lettering l;
    l.ink = ink;
    l.weight = pixelSize * 0.065;
    l.shadow = shadow;
    l.shadowOffset = QPointF(3, 3);
    l.shadowBlur = 1;
    return l;
}

// One banner: lines of heavy lettering centred in the width `visible` from the left.
struct BannerLine {
    QString text;
    double pixelSize;
    double centreY;
    double tracking = 0;
};

QImage banner(const Typefaces& faces, int scale, int w, int h, int visible,
              const QColor& background, const QColor& ink, const QColor& shadow,
              const std::vector<BannerLine>& lines) {
    QImage image = blank(w, h, background, scale);
    for (const BannerLine& line : lines) {
        const Lettering style = heavy(ink, shadow, line.pixelSize);
        QPainterPath path = textPath(faces.rounded, line.text, line.pixelSize, line.tracking);
        const QRectF b = paintedBounds(path, style);
        path = placed(path, style, (visible - b.width()) / 2, line.centreY);
        paint(image, path, style);
    }
    return image;
}

QImage scoreFrame(const Typefaces& faces, int scale) {
    // Capitals about 14 pixels high.
    const double size = 14 * faces.sansBoldItalic.pixelSize() / faces.sansBoldItalic.capHeight();
    Lettering style;
    style.ink = kClBlue;
    style.shadow = kClAqua;
    style.shadowOffset = QPointF(1.5, 1.5);
    return captionedFrame(160, 85, scale, {kClBlue, {kClAqua, kPaleCyan}, 6},
                          textPath(faces.sansBoldItalic, "SCORE", size, 0.5), style);
}

// The counters' frames share one size and one caption style.
constexpr int kCounterW = 120;
constexpr int kCounterH = 60;
constexpr int kCounterTop = 5;
constexpr double kCaptionSize = 12.5;

QImage counterFrame(const Typefaces& faces, int scale, const QString& caption, const QColor& main,
                    const QColor& edge) {
    Lettering style;
    style.ink = main;
    style.weight = 0.3;
    style.shadow = edge;
    style.shadowOffset = QPointF(1, 1);
    return captionedFrame(kCounterW, kCounterH, scale, {main, {edge}, kCounterTop},
                          textPath(faces.rounded, caption, kCaptionSize), style);
}

QImage speedFrame(const Typefaces& faces, int scale) {
    Lettering caption;
    caption.ink = kClYellow;
    caption.weight = 0.45;
    caption.outline = kClOlive;
    caption.outlineWidth = 0.8;
    QImage image = captionedFrame(kCounterW, kCounterH, scale, {kClYellow, {kClOlive}, kCounterTop},
                                  textPath(faces.rounded, "速 度", kCaptionSize), caption);

    // Two rows that read "瞬間 <number> /s" and "平均 <number> /s" with the number labels in the
    // gaps (x 46 to 95). Each row is centred on the digits of a 20 pixel label whose top is at
    // y 14 and y 33.
    Lettering words;
    words.ink = kClOlive;
    words.weight = 0.6;
    Lettering unit = words;
    unit.weight = 0;
    const double wordSize = 13;
    const double unitSize = 15;
    struct Row {
        const char* word;
        double centreY;
    };
    for (const Row row : {Row{"瞬間", 25}, Row{"平均", 44}}) {
        paint(image,
              placed(textPath(faces.rounded, QString::fromUtf8(row.word), wordSize), words, 43,
                     row.centreY, true),
              words);
        paint(image, placed(textPath(faces.sansBoldItalic, "/s", unitSize), unit, 99, row.centreY),
              unit);
    }
    return image;
}

// A flat raised face: white along the top and left, grey along the bottom and right.
QImage buttonFace(int scale) {
    const int w = 250;
    const int h = 21;
    QImage image = blank(w, h, kPaleYellow, scale);
    const QColor grey(0x7F, 0x7F, 0x7F);
    for (int x = 0; x < w; ++x) {
        setDot(image, x, 0, kClWhite);
        setDot(image, x, h - 1, grey);
    }
    for (int y = 0; y < h; ++y) {
        setDot(image, 0, y, kClWhite);
        setDot(image, w - 1, y, grey);
    }
    setDot(image, w - 1, 0, grey);
    setDot(image, 0, h - 1, grey);
    return image;
}

// The send button's check mark, 18 × 18: K outline, G green, L its highlight.
const char* const kCheckMark[18] = {
    "..................", //
    "..................", //
    "..................", //
    "..............KK..", //
    ".............KLGK.", //
    "............KLGGK.", //
    "...........KLGGK..", //
    "..KK......KLGGK...", //
    ".KLGK....KLGGK....", //
    ".KGGGK..KLGGK.....", //
    "..KGGGKKLGGK......", //
    "...KGGGLGGK.......", //
    "....KGGGGK........", //
    ".....KGGK.........", //
    "......KK..........", //
    "..................", //
    "..................", //
    "..................", //
};

// Normal on the left, disabled (embossed grey and white) on the right, on olive, the colour
// that stands for transparent.
QImage sendGlyph(int scale) {
    QImage image = blank(36, 18, kClOlive, scale);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) {
            const char c = kCheckMark[y][x];
            if (c == '.')
                continue;
            setDot(image, x, y, c == 'K' ? kClBlack : c == 'L' ? kClLime : kClGreen);
            if (x + 1 < 18 && y + 1 < 18)
                setDot(image, 18 + x + 1, y + 1, kClWhite);
        }
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            if (kCheckMark[y][x] != '.')
                setDot(image, 18 + x, y, kClGray);
    return image;
}

// The same glyph with real transparency where it is olive.
QImage withoutKeyColour(const QImage& keyed) {
    QImage image = keyed.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == kClOlive)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return image;
}

QImage opaque(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB888);
}

} // namespace

const std::vector<QRgb>& standardPalette() {
    static const std::vector<QRgb> palette = {
        0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
        0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
        0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
    };
    return palette;
}

QImage drawIcon(const Typefaces& faces, int size) {
    // Four 赤 stacked diagonally, each two pixels (at 32) further down and right than the one
    // behind it: blue at the back, then green, yellow, and red in front.
    const double scale = size / 32.0;
    const double step = 2 * scale;
    const double pixelSize = 25 * scale;
    Lettering style;
    style.weight = pixelSize * 0.05;
    QPainterPath glyph = textPath(faces.rounded, "赤", pixelSize);
    const QRectF b = paintedBounds(glyph, style);
    const double span = b.width() + 3 * step;
    glyph.translate((size - span) / 2 - b.left(), (size - (b.height() + 3 * step)) / 2 - b.top());

    const bool sixteenColours = size <= 32;
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QColor layers[4] = {kClBlue, kClGreen, kClYellow, kClRed};
    for (int i = 0; i < 4; ++i) {
        style.ink = layers[i];
        QImage layer(size, size, QImage::Format_ARGB32);
        layer.fill(Qt::transparent);
        paint(layer, glyph.translated(i * step, i * step), style);
        if (sixteenColours) {
            // A plain mask: a pixel belongs to the letter when it is at least half covered.
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (qAlpha(layer.pixel(x, y)) >= 128)
                        image.setPixel(x, y, layers[i].rgb());
        } else {
            QPainter painter(&image);
            painter.drawImage(0, 0, layer);
        }
    }
    return image;
}

namespace {

// The pictures of the windows at one scale, named as at 1×.
std::vector<Picture> windowPictures(const Typefaces& faces, int s) {
    std::vector<Picture> out;
    out.push_back({"score-frame.png", opaque(scoreFrame(faces, s))});
    out.push_back(
        {"success-frame.png", opaque(counterFrame(faces, s, "正答数", kClBlue, kClNavy))});
    out.push_back(
        {"failer-frame.png", opaque(counterFrame(faces, s, "誤答数", kClRed, kClMaroon))});
    out.push_back(
        {"percent-frame.png", opaque(counterFrame(faces, s, "正答率", kClLime, kClGreen))});
    out.push_back({"speed-frame.png", opaque(speedFrame(faces, s))});
    out.push_back(
        {"start-banner.png",
         opaque(banner(faces, s, 360, 60, 358, kClWhite, kClBlue, QColor(0x8D, 0xCF, 0xF4),
                       {{"Press Enter Key to Start", 29, 19, -0.4},
                        {"ゲームを始めるには Enter キーを押して下さい。", 14.5, 47}}))});
    out.push_back({"rules-guide.png",
                   opaque(banner(faces, s, 255, 19, 255, kClWhite, kClRed, QColor(0xF4, 0xCF, 0x8D),
                                 {{"▼ルールはこちら。よく読んでね！", 14.5, 9.5, 1}}))});
    out.push_back({"high-score-banner.png",
                   opaque(banner(faces, s, 300, 40, 300, kPaleYellow, kClRed,
                                 QColor(0xF9, 0xCD, 0x8A), {{"ハイスコア更新！", 30, 20}}))});
    out.push_back({"thanks-banner.png",
                   opaque(banner(faces, s, 300, 40, 300, kPaleYellow, kClBlue,
                                 QColor(0xC0, 0xC0, 0xFF), {{"お疲れさまでした。", 29, 20}}))});
    out.push_back({"button-face.png", opaque(buttonFace(s))});
    const QImage glyph = sendGlyph(s);
    out.push_back({"send-glyph-keyed.png", opaque(glyph)});
    out.push_back({"send-glyph.png", withoutKeyColour(glyph)});
    return out;
}

// name.png → name@2x.png, the name under which Qt looks for a picture's double-density drawing.
QString atScale(const QString& file, int scale) {
    QString name = file;
    return name.insert(name.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(scale));
}

} // namespace

std::vector<Picture> drawPictures(const Typefaces& faces) {
    std::vector<Picture> out = windowPictures(faces, 1);
    for (Picture& picture : windowPictures(faces, 2)) {
        picture.file = atScale(picture.file, 2);
        // The file is plain pixels; the loader gives it its ratio again from the name.
        picture.image.setDevicePixelRatio(1);
        out.push_back(std::move(picture));
    }
    for (const int size : kIconSizes)
        out.push_back({QStringLiteral("icons/zanmira-%1.png").arg(size), drawIcon(faces, size)});
    return out;
}

} // namespace drawart
