// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

#include "window/windowzoomer.h"

#include "window/framefitter.h"

#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
// A notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;
} // namespace

WindowZoomer::WindowZoomer(QWidget* window, SizeAt sizeAt)
    : QObject(window), window(window), sizeAt(std::move(sizeAt))
{
    const auto addShortcut = [this](const QKeySequence& keys, int steps) {
        auto* shortcut = new QShortcut(keys, this->window);
        connect(shortcut, &QShortcut::activated, this, [this, steps] {
            if (!held)
                stepZoom(steps);
        });
    };
    addShortcut(QKeySequence::ZoomIn, 1);
    // Ctrl++ needs Shift on most keyboards: Ctrl+= is the same key without it.
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), 1);
    addShortcut(QKeySequence::ZoomOut, -1);
    auto* reset = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), window);
    connect(reset, &QShortcut::activated, this, [this] {
        if (!held)
            setZoom(1);
    });
}

void WindowZoomer::addFormWidget(QWidget* widget)
{
    formGeometry.append({widget, widget->geometry()});
}

bool WindowZoomer::fits(double factor) const
{
    if (factor <= kSteps[0])
        return true;
    // The frame the window manager draws around the client area, if any.
    const QMargins frame = FrameFitter::getFrame(window);
    const QSize outer = sizeAt(factor).grownBy(frame);
    const QSize room = window->screen()->availableGeometry().size();
    return outer.width() <= room.width() && outer.height() <= room.height();
}

void WindowZoomer::setZoom(double factor)
{
    factor = std::clamp(factor, kSteps[0], std::end(kSteps)[-1]);
    if (!fits(factor)) {
        // The largest step under it that fits.
        const double* under = std::lower_bound(std::begin(kSteps), std::end(kSteps), factor);
        while (under != std::begin(kSteps) && !fits(*(under - 1)))
            --under;
        factor = under == std::begin(kSteps) ? kSteps[0] : *(under - 1);
    }
    if (factor != zoom)
        applyZoom(factor);
}

void WindowZoomer::stepZoom(int steps)
{
    // From a zoom between steps (setZoom()), the next step either way.
    double next = zoom;
    for (; steps > 0; --steps) {
        const double* above = std::upper_bound(std::begin(kSteps), std::end(kSteps), next);
        if (above == std::end(kSteps) || !fits(*above))
            break; // the top: a step up does nothing
        next = *above;
    }
    for (; steps < 0; ++steps) {
        const double* atOrAbove = std::lower_bound(std::begin(kSteps), std::end(kSteps), next);
        next = atOrAbove == std::begin(kSteps) ? next : atOrAbove[-1];
    }
    if (next != zoom)
        applyZoom(next);
}

bool WindowZoomer::fitView()
{
    if (fits(zoom))
        return false;
    setZoom(zoom);
    return true;
}

bool WindowZoomer::takeWheel(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    event->accept();
    if (held)
        return true;
    // One step for each notch (120 eighths of a degree), a fine wheel's
    // smaller turns added up.
    wheelTurn += event->angleDelta().y();
    const int steps = wheelTurn / kWheelNotch;
    wheelTurn -= steps * kWheelNotch;
    if (steps != 0)
        stepZoom(steps);
    return true;
}

void WindowZoomer::applyZoom(double factor)
{
    // The place the zoom keeps: taken anew when the window has moved since
    // the zoom last placed it (the user, or a view that moved it to fit).
    const QPoint at = window->geometry().topLeft();
    if (!hasPlaced || at != placed)
        anchor = at;
    zoom = factor;
    // At 1 every widget takes the desktop's font again, as it did.
    QFont font;
    if (zoom != 1) {
        font = QApplication::font(window);
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * zoom);
        else
            font.setPixelSize(int(std::lround(font.pixelSize() * zoom)));
    }
    window->setFont(font);
    // Menus open as windows of their own, which take no font from ours.
    for (QMenu* menu : window->findChildren<QMenu*>())
        menu->setFont(font);
    for (const auto& [widget, rect] : formGeometry)
        widget->setGeometry(scaleRect(rect, zoom));
    emit zoomChanged(zoom);
}

void WindowZoomer::placeWindow()
{
    const QRect wanted(anchor, sizeAt(zoom));
    FrameFitter::place(window, wanted);
    placed = window->geometry().topLeft();
    hasPlaced = true;
}

QRect WindowZoomer::scaleRect(const QRect& rect, double factor)
{
    const int left = int(std::lround(rect.left() * factor));
    const int top = int(std::lround(rect.top() * factor));
    const int right = int(std::lround((rect.left() + rect.width()) * factor));
    const int bottom = int(std::lround((rect.top() + rect.height()) * factor));
    return QRect(left, top, right - left, bottom - top);
}
