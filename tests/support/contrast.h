// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

// WCAG 2's relative luminance of an sRGB colour, 0 (black) to 1 (white),
// and the contrast ratio of two colours, 1 to 21: what the window tests and
// the reading's benchmark measure against 4.5 : 1 for text and 3 : 1 for
// parts.
inline double relativeLuminance(const QColor& colour)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

inline double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
