// SPDX-License-Identifier: MIT
#pragma once
// Text as outlines. Every letter is taken from the typeface file's own curves at a large size
// and scaled down, so the pictures depend neither on hinting nor on the font configuration of
// the machine that draws them.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>

namespace drawart {

// The faces the pictures are lettered in, opened by file path.
struct Typefaces {
    QRawFont rounded;        // heavy rounded lettering (a light face, emboldened when painted)
    QRawFont sansBoldItalic; // Latin captions
};

// Opens the font files; on failure returns false and says which file is missing.
bool loadTypefaces(Typefaces& faces, QString& error);

// The outline of text at the given character height in pixels, its baseline starting at 0,0.
// tracking is added after every character.
QPainterPath textPath(const QRawFont& face, const QString& text, double pixelSize,
                      double tracking = 0);

// How a text outline is painted.
struct Lettering {
    QColor ink;
    double weight = 0;       // a stroke of this width around the outline thickens the letters
    QColor outline;          // a border of another colour around the letters, if valid
    double outlineWidth = 0; // thickness of that border
    QColor shadow;           // a drop shadow, if valid
    QPointF shadowOffset{3, 3};
    int shadowBlur = 0; // box-blur radius of the shadow in pixels (of the 1× picture)
};

// The area that painting path in style may touch.
QRectF paintedBounds(const QPainterPath& path, const Lettering& style);

// Paints path in style onto target (shadow first, then outline, then the letters). A target with
// a device pixel ratio is painted at its full density, in the coordinates of its 1× picture.
void paint(QImage& target, const QPainterPath& path, const Lettering& style);

} // namespace drawart
