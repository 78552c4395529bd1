// SPDX-License-Identifier: MIT
#include "Lettering.h"

#include <QFile>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <vector>

namespace drawart {

namespace {

// Outlines are taken at this size and scaled down: hinting has no visible hold on them here.
constexpr double kReferenceSize = 1000;

const char* const kRoundedFile = "/usr/share/fonts/truetype/motoya-l-maruberi/MTLmr3m.ttf";
const char* const kSansBoldItalicFile =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf";

// The face is built from the file's bytes at kReferenceSize, which textPath later reads back
// through pixelSize(). error is set only on failure.
bool open(QRawFont& face, const char* path, QString& error) {
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    face.loadFromData(file.readAll(), kReferenceSize, QFont::PreferNoHinting);
    if (!face.isValid()) {
        error = QStringLiteral("not a usable font: %1").arg(file.fileName());
        return false;
    }
    return true;
}

// Round caps and joins keep the stroke within half its width of the outline, which paintedBounds
// relies on; a mitred corner would reach further.
QPen strokePen(const QColor& color, double width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The letters thickened by a stroke of the given width, painted in one colour.
void paintSolid(QPainter& painter, const QPainterPath& path, const QColor& color, double width) {
    // The stroke is centred on the outline, so a width of 2 makes the letter grow by 1 on each
    // side.
    painter.fillPath(path, color);
    if (width > 0)
        painter.strokePath(path, strokePen(color, width));
}

// A box blur of an 8-bit coverage map, one pass across and one down, in whole numbers so that
// every run gives the same bytes.
void boxBlur(std::vector<int>& a, int w, int h, int radius) {
    // Neighbours beyond the border count as 0 while the divisor stays n, so coverage fades there:
    // with radius 1, a solid 255 at the edge becomes (510 + 1) / 3 = 170.
    const int n = 2 * radius + 1;
    // The first pass writes to a separate buffer, since blurring in place would feed already
    // averaged values into the next sums.
    std::vector<int> tmp(a.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int xx = x + k;
                if (xx >= 0 && xx < w)
                    sum += a[y * w + xx];
            }
            tmp[y * w + x] = (sum + n / 2) / n;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int yy = y + k;
                if (yy >= 0 && yy < h)
                    sum += tmp[yy * w + x];
            }
            a[y * w + x] = (sum + n / 2) / n;
        }
}

// The shadow is blurred in device pixels: on a picture drawn at twice the density the blur
// reaches twice as many of them, so that it looks the same.
void paintShadow(QImage& target, const QPainterPath& path, const Lettering& style) {
    const int w = target.width();
    const int h = target.height();
    const qreal scale = target.devicePixelRatio();
    QImage cover(w, h, QImage::Format_ARGB32_Premultiplied);
    cover.setDevicePixelRatio(scale);
    cover.fill(Qt::transparent);
    {
        // The inner block ends this painter before the pixels of cover are read.
        QPainter painter(&cover);
        painter.setRenderHint(QPainter::Antialiasing);
        // The same total width as the outline in paint, so the shadow follows the letters' outer
        // edge, border included.
        const double width = style.weight + (style.outline.isValid() ? 2 * style.outlineWidth : 0);
        paintSolid(painter, path.translated(style.shadowOffset), Qt::black, width);
    }
    std::vector<int> alpha(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha[std::size_t(y) * w + x] = qAlpha(cover.pixel(x, y));
    // A blur of 1 becomes radius 2 at double density, a window of 5 device pixels.
    if (style.shadowBlur > 0)
        boxBlur(alpha, w, h, int(style.shadowBlur * scale));
    QImage tint(w, h, QImage::Format_ARGB32);
    tint.setDevicePixelRatio(scale);
    // Only red, green and blue are taken from the shadow colour; the alpha of each pixel comes
    // from the blurred coverage.
    const QRgb c = style.shadow.rgb();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            tint.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), alpha[std::size_t(y) * w + x]));
    QPainter painter(&target);
    painter.drawImage(0, 0, tint);
}

} // namespace

// The second file is tried only if the first one opened, so error describes the first failure.
bool loadTypefaces(Typefaces& faces, QString& error) {
    return open(faces.rounded, kRoundedFile, error) &&
           open(faces.sansBoldItalic, kSansBoldItalicFile, error);
}

// Glyphs are placed one after another by their unhinted design advances, without kerning, and
// joined into a single path.
QPainterPath textPath(const QRawFont& face, const QString& text, double pixelSize,
                      double tracking) {
    const QList<quint32> glyphs = face.glyphIndexesForString(text);
    const QList<QPointF> advances =
        face.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
    // At a reference size of 1000, text of 14.5 pixels gives a scale of 0.0145.
    const double scale = pixelSize / face.pixelSize();
    QPainterPath path;
    double x = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        QTransform place;
        // Points are scaled first and then moved, so x is already in the pixels of the finished
        // text.
        place.translate(x, 0);
        place.scale(scale, scale);
        path.addPath(place.map(face.pathForGlyph(glyphs[i])));
        // tracking is added unscaled, in final pixels; a negative value draws the letters closer
        // together.
        x += advances[i].x() * scale + tracking;
    }
    // With the winding rule, letters that overlap stay solid, where an even-odd fill would cut
    // holes.
    path.setFillRule(Qt::WindingFill);
    return path;
}

QRectF paintedBounds(const QPainterPath& path, const Lettering& style) {
    double width = style.weight;
    if (style.outline.isValid())
        width += 2 * style.outlineWidth;
    // Half the stroke lies outside the path: weight 0.45 with a border of 0.8 gives a width of
    // 2.05 and a margin of 1.025.
    const double m = width / 2;
    QRectF bounds = path.boundingRect().adjusted(-m, -m, m, m);
    if (style.shadow.isValid()) {
        const double b = style.shadowBlur;
        // The shadow's box is united with the letters' own. With offset 3 and blur 1 it adds 4
        // pixels at the right and bottom and nothing at the left and top.
        bounds |= bounds.translated(style.shadowOffset).adjusted(-b, -b, b, b);
    }
    return bounds;
}

void paint(QImage& target, const QPainterPath& path, const Lettering& style) {
    // The shadow goes first because it uses its own painter on target, which must be finished
    // before the one below is opened.
    if (style.shadow.isValid())
        paintShadow(target, path, style);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border is laid down as a wider solid shape; the ink then covers its middle and leaves
    // outlineWidth showing around the letters.
    if (style.outline.isValid())
        paintSolid(painter, path, style.outline, style.weight + 2 * style.outlineWidth);
    paintSolid(painter, path, style.ink, style.weight);
}

} // namespace drawart
