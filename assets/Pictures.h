// SPDX-License-Identifier: MIT
#pragma once
// The game's pictures, compiled into the program from the PNG files in this folder. They are
// drawn by tools/drawart; run tools/drawart/redraw after changing the drawing.
//
// Each picture has its final size and is shown unscaled from its top-left corner. The sizes
// below are in pixels of the window; on a screen of twice the density the pictures come from
// their name@2x.png drawings and have a device pixel ratio of 2.

#include <QColor>
#include <QIcon>
#include <QPixmap>

// Main window: the framed captions behind the numbers.
QPixmap pictureScoreFrame();   // 160 × 85, "SCORE"
QPixmap pictureSuccessFrame(); // 120 × 60, "正答数"
QPixmap pictureFailerFrame();  // 120 × 60, "誤答数"
QPixmap picturePercentFrame(); // 120 × 60, "正答率"
QPixmap pictureSpeedFrame(); // 120 × 60, "速 度" with the rows "瞬間 … /s" and "平均 … /s"

// Main window: the banners of the idle cycle.
QPixmap pictureStartBanner(); // 360 × 60; its control shows the left 358 columns
QPixmap pictureRulesGuide();  // 255 × 19, "▼ルールはこちら。よく読んでね！"

// Results dialog.
QPixmap pictureHighScoreBanner(); // 300 × 40, "ハイスコア更新！"
QPixmap pictureThanksBanner();    // 300 × 40, "お疲れさまでした。"
QPixmap pictureButtonFace();      // 250 × 21, behind both flat buttons

// Registration dialog: the send button's check mark, 18 × 18 each.
//
// The glyph is stored twice. send-glyph.png holds real transparency (alpha 0 around the mark);
// the two functions below return its halves, ready to be drawn. send-glyph-keyed.png is the
// same 36 × 18 strip in the classic form: normal on the left, disabled on the right, on olive
// #808000, the colour to be taken as transparent. It is there for code that expects a keyed
// bitmap; pictureSendGlyphStrip() returns it unchanged.
QPixmap pictureSendGlyph();         // normal: green check mark with a dark outline
QPixmap pictureSendGlyphDisabled(); // disabled: the mark embossed in grey and white
QPixmap pictureSendGlyphStrip();    // 36 × 18, olive-keyed, both states side by side
inline constexpr QRgb kSendGlyphKeyColour = 0xFF808000;

// The application icon: four 赤 stacked diagonally on a transparent background. The 32 × 32
// image keeps to 16 colours with a plain mask (as assets/zanmira.ico holds it for Windows), and
// so does the 16 pixel one; the icon also carries smoothed 48, 64, 128 and 256 pixel images.
QIcon applicationIcon();
