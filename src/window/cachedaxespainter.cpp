// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "window/cachedaxespainter.h"

#include <QImage>

#include <algorithm>

namespace {
// Side of the square tiles the image is cut into when looking for the
// rectangles that hold its pixels: the axes fill thin bands along the axis
// rectangle's edges, a tile or two wide.
constexpr int kTile = 8;
// Empty tiles a run of tiles bridges: the ticks leave gaps along a band, and
// drawing a little more transparent image costs less than another drawing call.
constexpr int kBridgedTiles = 4;

bool tileIsEmpty(const QImage& pixels, int left, int top)
{
    const int right = std::min(left + kTile, pixels.width());
    const int bottom = std::min(top + kTile, pixels.height());
    for (int y = top; y < bottom; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = left; x < right; ++x)
            if (qAlpha(line[x]) != 0)
                return false;
    }
    return true;
}

// Rectangles that together hold every pixel of `pixels` that is not fully
// transparent: runs of non-empty tiles in each row of tiles (across short
// gaps), and a run carried down while the next rows of tiles have the same.
QVector<QRect> findPieces(const QImage& pixels)
{
    QVector<QRect> pieces;
    QVector<int> open; // pieces that the previous row of tiles extended
    for (int top = 0; top < pixels.height(); top += kTile) {
        const int height = std::min(kTile, pixels.height() - top);
        QVector<int> extended;
        for (int left = 0; left < pixels.width();) {
            if (tileIsEmpty(pixels, left, top)) {
                left += kTile;
                continue;
            }
            int right = left + kTile;
            for (int probe = right; probe < pixels.width() && probe < right + kBridgedTiles * kTile;
                 probe += kTile)
                if (!tileIsEmpty(pixels, probe, top))
                    right = probe + kTile;
            const QRect run(left, top, std::min(right, pixels.width()) - left, height);
            const auto above = std::find_if(open.begin(), open.end(), [&](int i) {
                return pieces[i].left() == run.left() && pieces[i].right() == run.right();
            });
            if (above != open.end()) {
                pieces[*above].setBottom(run.bottom());
                extended.append(*above);
            } else {
                extended.append(pieces.size());
                pieces.append(run);
            }
            left = right;
        }
        open = extended;
    }
    return pieces;
}
} // namespace

CachedAxesPainter::CachedAxesPainter(QCustomPlot* plot, const QBrush& background)
    : QCPLayerable(plot), background(background)
{
    setAntialiased(false);
    QCPAxisRect* rect = plot->axisRect();
    const QList<QCPAxis*> rectAxes = rect ? rect->axes() : QList<QCPAxis*>();
    if (rectAxes.isEmpty() || !rectAxes.first()->layer())
        return;
    QCPLayer* layer = rectAxes.first()->layer();
    // The axes in the order the layer draws them, and nothing else there.
    QList<QCPAxis*> drawn;
    for (QCPLayerable* child : layer->children()) {
        auto* axis = qobject_cast<QCPAxis*>(child);
        if (!axis || !rectAxes.contains(axis))
            return;
        drawn.append(axis);
    }
    if (drawn.size() != rectAxes.size())
        return;
    axesLayer = layer;
    axes = drawn;
    for (QCPAxis* axis : axes)
        for (QCPLayerable* up = axis->parentLayerable(); up; up = up->parentLayerable())
            holders.insert(up);
    // Ahead of the axes, so that while they are in place they come after it.
    moveToLayer(axesLayer, true);
    connect(plot, &QCustomPlot::beforeReplot, this, &CachedAxesPainter::prepare);
}

void CachedAxesPainter::invalidate()
{
    imageLook = Look();
}

void CachedAxesPainter::applyDefaultAntialiasingHint(QCPPainter* painter) const
{
    // Antialiasing would shift the painter by half a pixel, and the image
    // with it.
    painter->setAntialiasing(false);
}

void CachedAxesPainter::prepare()
{
    // The layout is the one of the last replot: a change that moves the axis
    // rectangle shows here as a change of what moves it, or in draw().
    if (!axesLayer || currentLook() == imageLook)
        return;
    placeAxes(!takeImage());
}

void CachedAxesPainter::draw(QCPPainter* painter)
{
    if (!caching)
        return;
    if (currentLook() != imageLook && !takeImage()) {
        // Drawn outside a replot at another size, or the layout moved: near
        // enough for this once, and the next replot decides again.
        if (!image.isNull())
            painter->drawPixmap(0, 0, image);
        imageLook = Look();
        return;
    }
    for (const Piece& piece : pieces)
        painter->drawImage(piece.at, piece.pixels);
}

CachedAxesPainter::Look CachedAxesPainter::currentLook() const
{
    Look now;
    now.viewport = parentPlot()->viewport();
    now.axisArea = axes.first()->axisRect()->rect();
    for (const QCPAxis* axis : axes)
        now.axes.append({axis->range(), axis->label(), axis->visible(), axis->tickLabels()});
    return now;
}

bool CachedAxesPainter::canCache() const
{
    const QCustomPlot* plot = parentPlot();
    if (plot->viewport().topLeft() != QPoint(0, 0) || plot->bufferDevicePixelRatio() != 1.0 ||
        !plot->background().isNull())
        return false;
    // The plot draws tick labels from pixmaps of its own, placed a shade apart
    // from the text an image of the axes would hold.
    if (plot->plottingHints().testFlag(QCP::phCacheLabels))
        for (const QCPAxis* axis : axes)
            if (axis->visible() && axis->tickLabels())
                return false;
    // The image shows whatever the axes' holders draw, which must be nothing.
    for (QCPLayerable* holder : holders) {
        if (auto* rect = qobject_cast<QCPAxisRect*>(holder)) {
            if (rect->backgroundBrush().style() != Qt::NoBrush || !rect->background().isNull())
                return false;
        } else if (!qobject_cast<QCPLayout*>(holder)) {
            return false;
        }
    }
    return true;
}

bool CachedAxesPainter::takeImage()
{
    pieces.clear();
    image = QPixmap();
    imageLook = currentLook();
    if (!canCache())
        return false;
    QCustomPlot* plot = parentPlot();
    const QSize size = plot->viewport().size();
    if (size.isEmpty())
        return false;

    // The plot with nothing but the axes (and what holds them, which draws
    // nothing), on a transparent pixmap as its paint buffer is.
    QList<QCPLayerable*> hidden;
    for (int i = 0; i < plot->layerCount(); ++i)
        for (QCPLayerable* child : plot->layer(i)->children())
            if (child->visible() && !holders.contains(child) &&
                !axes.contains(qobject_cast<QCPAxis*>(child))) {
                child->setVisible(false);
                hidden.append(child);
            }
    const bool wereInPlace = !caching;
    placeAxes(true);
    plot->setBackground(QBrush(Qt::NoBrush));
    image = QPixmap(size);
    image.fill(Qt::transparent);
    {
        QCPPainter painter(&image);
        plot->toPainter(&painter, size.width(), size.height());
    }
    plot->setBackground(background);
    placeAxes(wereInPlace);
    for (QCPLayerable* layerable : hidden)
        layerable->setVisible(true);
    // Drawing laid the plot out as the coming replot will.
    imageLook = currentLook();

    const QImage pixels = image.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The grid and the graphs keep to the axis rectangle (the graphs' clip
    // reaches one row above it); nothing translucent of the axes may lie there.
    const QRect liveArea = axes.first()->axisRect()->rect().adjusted(-1, -1, 1, 1) & pixels.rect();
    for (int y = liveArea.top(); y <= liveArea.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = liveArea.left(); x <= liveArea.right(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha != 0 && alpha != 255)
                return false;
        }
    }
    // Each piece a compact image of its own: by the next replot the image has
    // left the caches, and reading short rows from far apart costs more than
    // blending them.
    for (const QRect& rect : findPieces(pixels))
        pieces.append({rect.topLeft(), pixels.copy(rect)});
    return true;
}

void CachedAxesPainter::placeAxes(bool inPlace)
{
    caching = !inPlace;
    for (QCPAxis* axis : axes)
        axis->setLayer(inPlace ? axesLayer : nullptr);
}
