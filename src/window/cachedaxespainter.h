// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <qcustomplot.h>

#include <QBrush>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QVector>

// Draws the axes of a plot's axis rectangle, titles included, from an image
// of them. Drawn in place, each replot lays out and shapes every axis title
// and draws every tick again, though they come out the same as long as the
// plot keeps its size and the axes their ranges, titles and visibility.
//
// The axes leave their layer, so that the plot no longer draws them; they
// keep their part in the layout (margins, tick positions). This layerable
// takes their place on that layer and draws the image, only in compact
// pieces of it that hold everything it draws. Before a replot it takes a new
// image when the viewport, the axis rectangle or an axis's range, title,
// visibility or tick labels changed since the last one; changing any other
// look of an axis (pens, fonts, ticks) calls for invalidate().
//
// The plot looks the same, pixel for pixel, as with the axes drawn in place.
// The image is drawn the way the plot draws a layer, onto a transparent
// image. Where the axes are opaque (their lines, drawn without antialiasing)
// they hide what lies beneath either way; where they are translucent (the
// antialiased edges of text) the grid and the graphs, which keep to the axis
// rectangle, are not drawn. An image with translucent pixels inside the axis
// rectangle (tick labels drawn inside, say) would break that: the axes then
// go back to their layer and draw themselves until the look changes again.
// So they do when the plot draws its tick labels from its own pixmaps (as it
// does by default: QCP::phCacheLabels), when the viewport does not start at
// the widget's origin, when the paint buffer has more than one device pixel
// per pixel, and when the plot or the axis rectangle has a background image
// or the axis rectangle a background brush.
//
// Construct it once the axes are on their layer, as the only layerables
// there. `background` is the brush the plot's background is set to, which
// the plot does not give back: the image is taken without it. The plot owns
// this layerable, as every layerable of it. User-interface thread only.
class CachedAxesPainter : public QCPLayerable
{
public:
    CachedAxesPainter(QCustomPlot* plot, const QBrush& background);

    // Whether the axes are drawn from the image, as of the last replot.
    bool isCaching() const { return caching; }
    // The next replot takes a new image.
    void invalidate();

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    // What the image depends on, besides the axes' pens, fonts and ticks.
    struct AxisLook {
        QCPRange range;
        QString label;
        bool visible;
        bool tickLabels;
        bool operator==(const AxisLook& other) const
        {
            return range == other.range && label == other.label && visible == other.visible &&
                   tickLabels == other.tickLabels;
        }
    };
    struct Look {
        QRect viewport;
        QRect axisArea;
        QVector<AxisLook> axes;
        bool operator==(const Look& other) const
        {
            return viewport == other.viewport && axisArea == other.axisArea && axes == other.axes;
        }
        bool operator!=(const Look& other) const { return !(*this == other); }
    };

    // Before each replot: a new image if the look changed, and the axes out
    // of their layer if it can stand in for them, on it if not.
    void prepare();
    Look currentLook() const;
    bool canCache() const;
    // Takes the image and finds its pieces; false if it cannot stand in for
    // the axes.
    bool takeImage();
    void placeAxes(bool inPlace);

    QCPLayer* axesLayer = nullptr;
    QList<QCPAxis*> axes;
    // The axes' parents up to the top of the layout, shown in the image too.
    QSet<QCPLayerable*> holders;
    QBrush background;
    // The whole image, drawn whole only when it is the best there is.
    QPixmap image;
    // Pieces of the image that together hold every pixel it draws.
    struct Piece {
        QPoint at;
        QImage pixels;
    };
    QVector<Piece> pieces;
    // The look the image was taken at (or tried, when it cannot stand in).
    Look imageLook;
    bool caching = false;
};
