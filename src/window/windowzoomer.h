// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

#pragma once

#include <QObject>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

#include <functional>

class QWheelEvent;
class QWidget;

// The zoom of a top-level window: one factor from kSteps, 1 (the form as
// designed) to 4, that scales the window's font (and its menus'), the
// rectangle of each widget of its form, and the size the window takes.
//
// Keys on the window: Ctrl++ (or Ctrl+=) a step up, Ctrl+- a step down,
// Ctrl+0 back to 1; Ctrl with the mouse wheel turned away a step up for
// each notch (a fine wheel's smaller turns added up), turned back a step
// down (wheel events handed to takeWheel()).
//
// A zoom whose window would not fit the screen's free area, frame and all,
// is not taken: the largest step that fits is the top, and a step up from
// there does nothing, so the window is never cut by a zoom. Zoom 1 is
// taken whatever the screen. The window's client size at a zoom comes from
// `sizeAt` (the window's present view at that zoom, in pixels).
//
// A zoom keeps the window where it was before a zoom moved it to fit: the
// place it had when the zoom last began to change (after the window was
// moved or resized otherwise) is the place each zoom asks for, moved up
// (and in) only as far as keeps the frame inside the free area. So a step
// down returns the window there as far as it fits.
//
// After each change, with the fonts and the form's rectangles scaled,
// zoomChanged() is emitted, so that the window scales the rest (styles,
// plots) and then calls placeWindow(). It starts at 1: nothing is kept
// between runs. The window owns this object (its parent) and the widgets;
// user-interface thread only.
class WindowZoomer : public QObject
{
    Q_OBJECT

public:
    using SizeAt = std::function<QSize(double zoom)>;
    WindowZoomer(QWidget* window, SizeAt sizeAt);

    static constexpr double kSteps[] = {1, 1.25, 1.5, 1.75, 2, 2.25, 2.5, 2.75, 3, 3.5, 4};

    double getZoom() const { return zoom; }
    // `factor` if the window fits at it, else the largest step under it
    // that does (1 at least); clamped to the steps' range first.
    void setZoom(double factor);
    // Steps up (> 0) or down (< 0) from the present zoom, which may lie
    // between steps; up only to steps that fit.
    void stepZoom(int steps);
    // The zoom lowered to the largest that fits the present view, when the
    // view grew past it (a view change): whether it was lowered.
    bool fitView();
    // Takes a wheel event with Ctrl held (true) and steps for its notches;
    // leaves others (false).
    bool takeWheel(QWheelEvent* event);
    // While held, the keys and the wheel do nothing (a view that fills the
    // window itself); setZoom() still works.
    void setHeld(bool held) { this->held = held; }

    // The widgets whose rectangles scale, each with its rectangle at zoom 1.
    void addFormWidget(QWidget* widget);
    // The window resized to its size at the present zoom, at the place a
    // zoom keeps (above), its frame inside the free area: for the window
    // to call on zoomChanged().
    void placeWindow();

    // `rect` scaled by `factor` edge by edge, so that widgets that meet at
    // zoom 1 meet at every zoom.
    static QRect scaleRect(const QRect& rect, double factor);

signals:
    void zoomChanged(double zoom);

private:
    bool fits(double factor) const;
    void applyZoom(double factor);

    QWidget* window;
    SizeAt sizeAt;
    double zoom = 1;
    bool held = false;
    // Wheel turns toward the next step, in eighths of a degree.
    int wheelTurn = 0;
    QVector<QPair<QWidget*, QRect>> formGeometry;
    // Where the zoom asks the window to be, and where it last put it.
    QPoint anchor;
    QPoint placed;
    bool hasPlaced = false;
};
