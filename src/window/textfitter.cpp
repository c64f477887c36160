// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "window/textfitter.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

TextFitter::TextFitter(const QSize& box, Qt::Alignment alignment) : box(box), alignment(alignment)
{}

bool TextFitter::fits(const QFont& font, const QString& text) const
{
    if (box.isEmpty())
        return text.isEmpty();
    // Room for ink that runs past the box by as much as the box is large,
    // and by the font's height, in every direction.
    const int pixelSize = std::max(font.pixelSize(), QFontInfo(font).pixelSize());
    const int marginX = box.width() + 2 * pixelSize;
    const int marginY = box.height() + 2 * pixelSize;
    QImage image(box.width() + 2 * marginX, box.height() + 2 * marginY,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRect inside(QPoint(marginX, marginY), box);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(inside, int(alignment) | Qt::TextDontClip, text);
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const bool rowInside = y >= inside.top() && y <= inside.bottom();
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0 && !(rowInside && x >= inside.left() && x <= inside.right()))
                return false;
    }
    return true;
}

QFont TextFitter::getLargestFont(QFont font, const QStringList& texts, int largestPixelSize) const
{
    auto allFit = [&](int size) {
        font.setPixelSize(size);
        return std::all_of(texts.begin(), texts.end(),
                           [&](const QString& text) { return fits(font, text); });
    };
    // The ink grows with the size: the largest size that fits lies between
    // one that fits (or 1) and one that does not.
    int fitting = 1;
    int tooLarge = largestPixelSize + 1;
    if (allFit(largestPixelSize))
        fitting = largestPixelSize;
    else
        while (tooLarge - fitting > 1) {
            const int middle = (fitting + tooLarge) / 2;
            (allFit(middle) ? fitting : tooLarge) = middle;
        }
    font.setPixelSize(std::max(1, fitting));
    return font;
}
