// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "window/windowstyle.h"

#include <QPainter>
#include <QStyleOption>

#include <cmath>

// Changes two things over the base style: the size metrics of check box and radio indicators are
// multiplied by the stored zoom, and the focus frame and indicator outlines are painted in fixed
// colours, with a line thickness taken from the same zoom. Other metrics and elements pass to
// QProxyStyle as they come. setZoom() only stores the factor and triggers no layout or repaint, so
// new sizes appear once Qt asks the style again.
WindowStyle::WindowStyle() = default;

void WindowStyle::setZoom(double factor)
{
    zoom = factor;
}

int WindowStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const
{
    // The base style's size is the one scaled, so its proportions carry over: 13 pixels at zoom
    // 1.5 is 19.5, rounded to 20.
    const int size = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return int(std::lround(size * zoom));
    default:
        return size;
    }
}

void WindowStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const
{
    // Lines as thick as one pixel of the form, at the present zoom.
    const int line = std::max(1, int(std::lround(zoom)));
    switch (element) {
    case PE_FrameFocusRect: {
        painter->save();
        // Four filled strips without a pen cover exactly their rectangles; a pen would widen them.
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(kFocusColour));
        const QRect r = option->rect;
        painter->drawRect(QRect(r.left(), r.top(), r.width(), line));
        painter->drawRect(QRect(r.left(), r.bottom() - line + 1, r.width(), line));
        painter->drawRect(QRect(r.left(), r.top(), line, r.height()));
        painter->drawRect(QRect(r.right() - line + 1, r.top(), line, r.height()));
        painter->restore();
        return;
    }
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton: {
        // The base indicator goes first so that the outline lies over its edge.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, element == PE_IndicatorRadioButton);
        QPen pen(QColor(kOutlineColour), line);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // The pen's middle half a line inside the indicator's edge.
        const double inset = line / 2.0;
        const QRectF edge = QRectF(option->rect).adjusted(inset, inset, -inset, -inset);
        if (element == PE_IndicatorRadioButton)
            painter->drawEllipse(edge);
        else
            painter->drawRect(edge);
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}
