// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <QFont>
#include <QSize>
#include <QStringList>

// Chooses a font size from a fixed rectangle: the largest at which texts,
// drawn as a label draws them (QPainter::drawText with the label's
// alignment), leave all their ink inside the rectangle, so that none is cut.
//
// Whether a text fits is seen from its pixels: it is drawn, antialiased and
// unclipped, on a transparent image with room around the rectangle, and it
// fits when no pixel outside the rectangle was touched. The family, weight
// and style of the font are kept; only its pixel size changes. Sizes are in
// pixels of the painting device (logical pixels). User-interface thread
// only (it paints).
class TextFitter
{
public:
    TextFitter(const QSize& box, Qt::Alignment alignment);

    // Whether every pixel of `text` drawn in `font` lies inside the box.
    bool fits(const QFont& font, const QString& text) const;

    // `font` at the largest pixel size in [1, largestPixelSize] at which
    // each of `texts` fits; size 1 when none does.
    QFont getLargestFont(QFont font, const QStringList& texts, int largestPixelSize) const;

private:
    QSize box;
    Qt::Alignment alignment;
};
