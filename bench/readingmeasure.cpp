// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// Measures the reading in a picture of the window grabbed from the screen:
// the note letter's height, the lit cents bar's fill against its groove
// and against the window, and the note's text against the window.
// Usage: bench_readingmeasure PICTURE NOTE FLAT SHARP, each rectangle
// X,Y,W,H in the picture's pixels (as the probe prints them). Prints one
// line of figures.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double luminance(const QColor& c)
{
    auto linear = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QRect parseRect(const char* text)
{
    const QStringList parts = QString::fromLatin1(text).split(',');
    return parts.size() == 4
               ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt())
               : QRect();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PICTURE NOTE FLAT SHARP\n", argv[0]);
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
            const double c = contrast(image.pixelColor(x, y), window);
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
    const bool flatLit = contrast(flatNear, flatFar) > 1.05;
    const QRect bar = flatLit ? flat : sharp;
    const int nearX = flatLit ? bar.right() - 3 : bar.left() + 3;
    const int farX = flatLit ? bar.left() + 4 : bar.right() - 4;
    const QColor fill = image.pixelColor(nearX, bar.center().y());
    const QColor groove = image.pixelColor(farX, bar.center().y());
    const QColor around = image.pixelColor(nearX, std::max(0, bar.top() - 2));
    const bool sharpLit = contrast(fill, groove) > 1.05;
    std::printf("letter_px=%d text_contrast=%.2f", top < 0 ? 0 : bottom - top + 1, textContrast);
    if (flatLit || sharpLit)
        std::printf(" bar=%s fill=%s fill_groove=%.2f fill_window=%.2f", flatLit ? "flat" : "sharp",
                    fill.name().toLatin1().constData(), contrast(fill, groove),
                    contrast(fill, around));
    else
        std::printf(" bar=none fill=- fill_groove=- fill_window=-");
    std::printf(" window=%s\n", window.name().toLatin1().constData());
    return 0;
}
