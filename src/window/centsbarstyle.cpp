// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "window/centsbarstyle.h"

#include <QPainter>
#include <QStyleOptionProgressBar>

// Maps a tuning to its colour and paints progress bars with it. Asked for a bar, whole or by part,
// drawControl() paints outline, groove and fill in that order, each over the middle of the one
// before. The fill's colour is worked out from the bar's value at each paint, so the style keeps
// no state between paints.
QColor getTuningColour(Tuning tuning)
{
    // Relative luminances 0.62, 0.35 and 0.22: 11, 6.5 and 4.5 : 1 on the
    // groove, 9.4, 5.6 and 3.8 : 1 on the window's (40, 40, 40).
    switch (tuning) {
    case Tuning::InTune:
        return QColor(120, 230, 120);
    case Tuning::Close:
        return QColor(215, 145, 30);
    case Tuning::Off:
        break;
    }
    return QColor(225, 80, 70);
}

QColor getTuningTextColour(Tuning tuning, const QColor& text)
{
    return tuning == Tuning::Off ? text : getTuningColour(tuning);
}

CentsBarStyle::CentsBarStyle() = default;

int CentsBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                               const QWidget* widget) const
{
    if (metric == PM_ProgressBarChunkWidth)
        return 1;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void CentsBarStyle::drawControl(ControlElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
    // The cast gives null for an option of another type, which goes to the base style along with
    // the elements not handled here.
    if (!bar || (element != CE_ProgressBar && element != CE_ProgressBarGroove &&
                 element != CE_ProgressBarContents && element != CE_ProgressBarLabel)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    if (element == CE_ProgressBarLabel)
        return;
    painter->save();
    const QRect whole = bar->rect;
    if (element != CE_ProgressBarContents) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(kOutlineColour));
        painter->drawRect(whole);
        painter->setBrush(QColor(kGrooveColour));
        painter->drawRect(whole.adjusted(1, 1, -1, -1));
    }
    const long long span = (long long)bar->maximum - bar->minimum;
    // A range with equal ends has no share to show, and skipping it keeps the division below from
    // a zero divisor.
    if (element != CE_ProgressBarGroove && span > 0 && bar->progress > bar->minimum) {
        // Inside the outline, with a pixel of groove around the fill.
        const QRect inside = whole.adjusted(2, 2, -2, -2);
        // In a bar 104 pixels wide with a range of 0 to 50, the inside is 100 wide and a value of
        // 24 fills 100 * 24 / 50 = 48.
        const int width = int(inside.width() * (bar->progress - bar->minimum) / span);
        QRect fill(inside.topLeft(), QSize(width, inside.height()));
        if (bar->invertedAppearance)
            fill.moveRight(inside.right());
        painter->setPen(Qt::NoPen);
        painter->setBrush(getTuningColour(getTuning(bar->progress)));
        painter->drawRect(fill);
    }
    painter->restore();
}
