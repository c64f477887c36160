// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Keeps a top-level window's frame inside a screen's free area: the screen
// less the desktop's panels (QScreen::availableGeometry()), in desktop
// coordinates and pixels.
//
// The frame is the window's client area (its geometry()) with the margins the
// window manager draws around it, none where there is no window manager or
// before the window is shown. The frame keeps the wanted size where it fits
// and is cut to the area's width or height where it does not; it keeps the
// wanted position where it lies inside, and is otherwise moved up (or left)
// just as far as it runs past the area's bottom (right) edge, or down (right)
// onto the area where it starts above (left of) it. Plain arithmetic on
// rectangles: any thread.
class FrameFitter
{
public:
    explicit FrameFitter(const QRect& freeArea);

    // The client geometry whose frame lies inside the free area, for the
    // client geometry `wanted` with `frame` around it.
    QRect getGeometry(const QRect& wanted, const QMargins& frame) const;
    // The margins the window manager draws around `window`'s client area
    // (its frameGeometry() less its geometry()), none before it is shown.
    static QMargins getFrame(const QWidget* window);
    // Applies to `window` the client geometry `wanted`, or the nearest one
    // whose frame lies inside the free area of the window's screen.
    // User-interface thread only.
    static void place(QWidget* window, const QRect& wanted);

private:
    QRect freeArea;
};
