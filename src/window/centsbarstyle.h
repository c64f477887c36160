// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "analysis/tuning.h"

#include <QColor>
#include <QProxyStyle>

// The colour of each tuning, for the bars' fill and the note: green in
// tune, amber close, red off, each also darker than the one before, so
// that they differ in lightness as well as in hue (for eyes that tell
// green from red poorly, and for a glance from afar). Each stands at 3 : 1
// or more against the bars' groove and the window; the first two at
// 4.5 : 1 against the window, as text.
QColor getTuningColour(Tuning tuning);
// The colour of a tuning's text (the note, the number, the marker and the
// trace) on a window whose text is `text`: the tuning's colour, except off,
// which takes `text`, as the bars' red stands under 4.5 : 1 on the window.
QColor getTuningTextColour(Tuning tuning, const QColor& text);

// Draws a cents bar flat, the same on every desktop style: a dark groove
// inside a light outline, which marks the bar's whole length against the
// window, and the fill in the colour of its value's tuning (the bar's value
// is the size of the deviation). The fill covers the value's share of the
// inside, from the left, or from the right where the bar's appearance is
// inverted. Everything else goes to the application's style.
// User-interface thread only.
class CentsBarStyle : public QProxyStyle
{
public:
    CentsBarStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    // A chunk of one pixel: a bar repaints for a change of its value only
    // when the change spans a chunk, and every cent, and every change of
    // tuning, must show.
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

    // The groove and its outline.
    static constexpr QRgb kGrooveColour = qRgb(28, 28, 28);
    static constexpr QRgb kOutlineColour = qRgb(120, 120, 120);
};
