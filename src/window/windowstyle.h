// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <QProxyStyle>

// The window's check box and radio buttons over the desktop's style, which
// draws the rest: their indicators and the space beside them scaled with
// the window's zoom, each indicator ringed by a light outline and the focus
// shown by a pale frame, both of which stand out from the window's dark
// grey (3 : 1 or more; the desktop's own outlines and focus frames come
// near 1 : 1 on it). User-interface thread only.
class WindowStyle : public QProxyStyle
{
public:
    WindowStyle();

    // The factor the indicators and their spacing scale by, 1 or more.
    void setZoom(double factor);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // 4.4 : 1 on the window's (40, 40, 40), still 3 : 1 or more where an
    // antialiased curve covers a pixel only in part.
    static constexpr QRgb kOutlineColour = qRgb(140, 140, 140);
    // The window's text colour, 9.6 : 1 on it.
    static constexpr QRgb kFocusColour = qRgb(208, 208, 208);

private:
    double zoom = 1;
};
