// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "window/framefitter.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {
// The start of a span of `length` within [areaStart, areaStart + areaLength),
// as near `start` as it can be; `length` is at most `areaLength`.
int fitSpan(int start, int length, int areaStart, int areaLength)
{
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}
} // namespace

FrameFitter::FrameFitter(const QRect& freeArea) : freeArea(freeArea) {}

QRect FrameFitter::getGeometry(const QRect& wanted, const QMargins& frame) const
{
    QRect outer = wanted.marginsAdded(frame);
    outer.setWidth(std::min(outer.width(), freeArea.width()));
    outer.setHeight(std::min(outer.height(), freeArea.height()));
    outer.moveTo(fitSpan(outer.left(), outer.width(), freeArea.left(), freeArea.width()),
                 fitSpan(outer.top(), outer.height(), freeArea.top(), freeArea.height()));
    return outer.marginsRemoved(frame);
}

QMargins FrameFitter::getFrame(const QWidget* window)
{
    const QRect client = window->geometry();
    const QRect outer = window->frameGeometry();
    return QMargins(client.left() - outer.left(), client.top() - outer.top(),
                    outer.right() - client.right(), outer.bottom() - client.bottom());
}

void FrameFitter::place(QWidget* window, const QRect& wanted)
{
    window->setGeometry(
        FrameFitter(window->screen()->availableGeometry()).getGeometry(wanted, getFrame(window)));
}
