// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// Measures the reading in a picture of the window grabbed from the screen:
// the note letter's height, the lit cents bar's fill against its groove
// and against the window, and the note's text against the window.
// Usage: bench_readingmeasure PICTURE NOTE FLAT SHARP, each rectangle
// X,Y,W,H in the picture's pixels (as the probe prints them). Prints one
// line of figures.
// The large reading: bench_readingmeasure --large PICTURE NOTE CENTS METER,
// the rectangles of its note, its number and its meter: the letter's
// height, the note's and the number's text against what lies around them
// (their rectangle's commonest colour), and the meter's marker against the
// pixels beside it, its ring.
#include "support/contrast.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

QRect parseRect(const char* text)
{
    const QStringList parts = QString::fromLatin1(text).split(',');
    return parts.size() == 4
               ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt())
               : QRect();
}

// The commonest colour of `area`: what lies behind a text drawn in it.
QColor getCommonest(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb commonest = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    return QColor(commonest);
}

// The span of rows of `area` holding pixels at 3 : 1 or more against its
// commonest colour, and the highest contrast found there.
std::pair<int, double> measureText(const QImage& image, const QRect& area)
{
    const QColor behind = getCommonest(image, area);
    int top = -1, bottom = -1;
    double most = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const double c = contrastRatio(image.pixelColor(x, y), behind);
            most = std::max(most, c);
            if (c >= 3) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
    return {top < 0 ? 0 : bottom - top + 1, most};
}

int measureLarge(const QImage& image, const QRect& note, const QRect& cents, const QRect& meter)
{
    const auto [letter, noteContrast] = measureText(image, note);
    const auto [digits, centsContrast] = measureText(image, cents);
    // Along the meter's middle row: the marker is the colour standing
    // furthest from the groove (the row's commonest), its ring the pixels
    // either side of its run.
    const int y = meter.center().y();
    const QColor groove = getCommonest(image, QRect(meter.left(), y, meter.width(), 1));
    int markerX = -1;
    double furthest = 1;
    for (int x = meter.left(); x <= meter.right(); ++x) {
        const double c = contrastRatio(image.pixelColor(x, y), groove);
        if (c > furthest) {
            furthest = c;
            markerX = x;
        }
    }
    std::printf("letter_px=%d note_contrast=%.2f cents_px=%d cents_contrast=%.2f", letter,
                noteContrast, digits, centsContrast);
    if (markerX < 0) {
        std::printf(" marker=none marker_ring=-\n");
        return 0;
    }
    const QColor marker = image.pixelColor(markerX, y);
    int left = markerX, right = markerX;
    while (left > meter.left() && image.pixelColor(left - 1, y) == marker)
        --left;
    while (right < meter.right() && image.pixelColor(right + 1, y) == marker)
        ++right;
    const double ring = std::min(contrastRatio(marker, image.pixelColor(std::max(0, left - 1), y)),
                                 contrastRatio(marker, image.pixelColor(right + 1, y)));
    std::printf(" marker=%s marker_ring=%.2f\n", marker.name().toLatin1().constData(), ring);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--large") == 0) {
        const QImage image =
            QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
        const QRect note = parseRect(argv[3]), cents = parseRect(argv[4]),
                    meter = parseRect(argv[5]);
        if (image.isNull() || note.isEmpty() || cents.isEmpty() || meter.isEmpty()) {
            std::fprintf(stderr, "cannot read the picture or the rectangles\n");
            return 2;
        }
        return measureLarge(image, note, cents, meter);
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PICTURE NOTE FLAT SHARP | --large PICTURE NOTE CENTS METER\n",
                     argv[0]);
        return 2;
    }
    const QImage image =
        QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    const QRect note = parseRect(argv[2]), flat = parseRect(argv[3]), sharp = parseRect(argv[4]);
    if (image.isNull() || note.isEmpty() || flat.isEmpty() || sharp.isEmpty()) {
        std::fprintf(stderr, "cannot read the picture or the rectangles\n");
        return 2;
    }
    // The window around the reading: just above the flat bar's left end.
    const QColor window = image.pixelColor(flat.left() + 2, std::max(0, flat.top() - 2));
    // The letter: the rows holding pixels at 3 : 1 or more against the
    // window, in the note's columns left of the sharp bar.
    int top = -1, bottom = -1;
    double textContrast = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = note.left(); x < std::min(note.right() + 1, sharp.left()); ++x) {
            const double c = contrastRatio(image.pixelColor(x, y), window);
            textContrast = std::max(textContrast, c);
            if (c >= 3) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
    // The lit bar: the flat one fills from its right end, the sharp one from
    // its left; the groove at the far end, the window just above the fill.
    const QColor flatNear = image.pixelColor(flat.right() - 3, flat.center().y());
    const QColor flatFar = image.pixelColor(flat.left() + 4, flat.center().y());
    const bool flatLit = contrastRatio(flatNear, flatFar) > 1.05;
    const QRect bar = flatLit ? flat : sharp;
    const int nearX = flatLit ? bar.right() - 3 : bar.left() + 3;
    const int farX = flatLit ? bar.left() + 4 : bar.right() - 4;
    const QColor fill = image.pixelColor(nearX, bar.center().y());
    const QColor groove = image.pixelColor(farX, bar.center().y());
    const QColor around = image.pixelColor(nearX, std::max(0, bar.top() - 2));
    const bool sharpLit = contrastRatio(fill, groove) > 1.05;
    std::printf("letter_px=%d text_contrast=%.2f", top < 0 ? 0 : bottom - top + 1, textContrast);
    if (flatLit || sharpLit)
        std::printf(" bar=%s fill=%s fill_groove=%.2f fill_window=%.2f", flatLit ? "flat" : "sharp",
                    fill.name().toLatin1().constData(), contrastRatio(fill, groove),
                    contrastRatio(fill, around));
    else
        std::printf(" bar=none fill=- fill_groove=- fill_window=-");
    std::printf(" window=%s\n", window.name().toLatin1().constData());
    return 0;
}
