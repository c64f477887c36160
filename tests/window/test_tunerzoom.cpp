// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The window's zoom: the keys and the wheel that step it, the form scaled
// by it, and the form as designed again at 1.
#include "support/runningtuner.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <map>

// Runs a tuner window fed with silence through three groups of checks. The first sends key presses
// and wheel events and reads back the zoom they lead to. The second calls setZoom directly and
// compares snapshots of geometry, fonts and pens with one taken before any zoom. The third
// combines a zoom with a chosen view and checks the window's outer size against the screen. Each
// case builds its own window, so no zoom carries over from one case to the next.
void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

std::vector<short> silence()
{
    return std::vector<short>(8000, 0);
}

// Delivers the event straight to the widget, synchronously, so the caller can read the zoom as
// soon as this returns. Qt counts wheel angles in eighths of a degree: 120 is 15 degrees, one
// notch of a common mouse, and positive means away from the user. The pixel delta stays null,
// leaving the angle as the sole measure of the turn.
void turnWheel(QWidget* over, int eighthsOfDegree, Qt::KeyboardModifiers modifiers)
{
    const QPointF at(over->width() / 2.0, over->height() / 2.0);
    QWheelEvent wheel(at, over->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, eighthsOfDegree),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
}

struct ZoomSteps {
    const char* why;
    // One letter each, all with Ctrl held: + and = the plus key (with and
    // without Shift), - minus, 0 zero; w a wheel notch away over the note,
    // v one back, h half a notch away; p a notch away over the waveform
    // plot; n a notch away without Ctrl.
    const char* steps;
    // The zoom expected once the whole string has been played, not after each letter.
    double zoom;
};

void PrintTo(const ZoomSteps& c, std::ostream* os)
{
    *os << c.why;
}

class TunerZoomKeys : public ::testing::TestWithParam<ZoomSteps>
{
protected:
    // Key clicks sent to the window reach its shortcuts only while it is active, hence the wait.
    // Its result is dropped, so a timeout does not fail here but lets the steps run anyway.
    TunerZoomKeys()
    {
        window.leaveRefreshesToTheTest();
        window.tuner.show();
        window.tuner.activateWindow();
        (void)QTest::qWaitForWindowActive(&window.tuner);
    }
    ~TunerZoomKeys() override { window.tuner.hide(); }

    RunningTuner window{silence(), QRect(0, 0, 683, 114)};
};

TEST_P(TunerZoomKeys, StepTheZoom)
{
    EXPECT_EQ(window.tuner.getZoom(), 1.0) << "every run starts at 1";
    // The waveform plot is hidden in the compact view; Debug brings it up so that step p turns the
    // wheel over a plot on screen.
    window.widget<QCheckBox>("checkBox")->click();
    QWidget* note = window.widget<QWidget>("noteLabel");
    QWidget* plot = window.widget<QWidget>("signalPlot");
    // A letter without a case below is skipped silently, so a typing error in the table shows up
    // only as a wrong final zoom.
    for (const char* step = GetParam().steps; *step; ++step) {
        switch (*step) {
        case '+':
            QTest::keyClick(&window.tuner, Qt::Key_Plus, Qt::ControlModifier);
            break;
        case '=':
            QTest::keyClick(&window.tuner, Qt::Key_Equal, Qt::ControlModifier);
            break;
        case '-':
            QTest::keyClick(&window.tuner, Qt::Key_Minus, Qt::ControlModifier);
            break;
        case '0':
            QTest::keyClick(&window.tuner, Qt::Key_0, Qt::ControlModifier);
            break;
        case 'w':
            turnWheel(note, 120, Qt::ControlModifier);
            break;
        case 'v':
            turnWheel(note, -120, Qt::ControlModifier);
            break;
        // Half a notch must be remembered, not rounded: one h leaves the zoom at 1, and a second
        // completes the step to 1.25.
        case 'h':
            turnWheel(note, 60, Qt::ControlModifier);
            break;
        case 'p':
            turnWheel(plot, 120, Qt::ControlModifier);
            break;
        case 'n':
            turnWheel(note, 120, Qt::NoModifier);
            break;
        }
    }
    EXPECT_DOUBLE_EQ(window.tuner.getZoom(), GetParam().zoom);
}

// The first two steps up give 1.25 and 1.5. In "+++-" the minus undoes the third plus, which lands
// on 1.5 again.
INSTANTIATE_TEST_SUITE_P(
    Steps, TunerZoomKeys,
    ::testing::Values(ZoomSteps{"Ctrl++", "+", 1.25}, ZoomSteps{"Ctrl+=", "=", 1.25},
                      ZoomSteps{"up to 4 and no further", "++++++++++++", 4},
                      ZoomSteps{"up and down", "+++-", 1.5}, ZoomSteps{"not under 1", "-", 1},
                      ZoomSteps{"Ctrl+0", "+++0", 1}, ZoomSteps{"the wheel", "ww", 1.5},
                      ZoomSteps{"the wheel back", "wwv", 1.25},
                      ZoomSteps{"two half notches make a step", "h", 1},
                      ZoomSteps{"two half notches", "hh", 1.25},
                      ZoomSteps{"the wheel over a plot", "p", 1.25},
                      ZoomSteps{"the wheel without Ctrl", "n", 1}));

// What zoom scales: each widget's rectangle and font, the plots' texts.
struct Look {
    // Keyed by object name, so the children of the central widget need distinct names; two alike
    // would share one entry and the later would win.
    std::map<QString, QRect> geometry;
    std::map<QString, QFont> font;
    QFont plotLabel;
    double graphWidth;
    double axisWidth;
    int tickLength;
};

// Takes copies, so a snapshot stays as it was when the window is zoomed afterwards. Direct
// children suffice for the rectangles, which are all relative to the central widget. The spectrum
// plot alone stands for the plots' texts and pens.
Look lookOf(RunningTuner& window)
{
    Look look;
    for (QWidget* w : window.tuner.centralWidget()->findChildren<QWidget*>(
             QString(), Qt::FindDirectChildrenOnly)) {
        look.geometry[w->objectName()] = w->geometry();
        look.font[w->objectName()] = w->font();
    }
    auto* plot = window.widget<QCustomPlot>("spectralPlot");
    look.plotLabel = plot->xAxis->labelFont();
    look.graphWidth = plot->graph(0)->pen().widthF();
    look.axisWidth = plot->xAxis->basePen().widthF();
    look.tickLength = plot->xAxis->tickLengthIn();
    return look;
}

TEST(TunerZoom, ScalesEveryWidgetAndGivesTheFormBackAtOne)
{
    RunningTuner window(silence());
    const Look designed = lookOf(window);
    const double desktopPoints = QApplication::font().pointSizeF();
    // Goes up, further up, then down, each time compared with the designed form: scaling the
    // previous zoom's result instead of the design would give 8 at the second step.
    for (double zoom : {2.0, 4.0, 1.5}) {
        window.tuner.setZoom(zoom);
        const Look zoomed = lookOf(window);
        for (const auto& [name, rect] : designed.geometry) {
            // Position and size are rounded one by one, halves away from zero: a width of 33 at
            // 1.5 is 49.5 and becomes 50.
            const QRect expected(
                int(std::lround(rect.x() * zoom)), int(std::lround(rect.y() * zoom)),
                int(std::lround(rect.width() * zoom)), int(std::lround(rect.height() * zoom)));
            EXPECT_EQ(zoomed.geometry.at(name), expected) << name.toStdString() << " at " << zoom;
            // These texts are sized to their rectangles, so they get a lower bound in pixels; the
            // other widgets must have exactly the application font's point size times the zoom.
            const bool fitted = name == "noteLabel" || name == "label" || name == "checkBox" ||
                                name.startsWith("show");
            if (fitted)
                // Fitted to its rectangle: as large as it was, scaled, give or
                // take the pixel the fit rounds to.
                EXPECT_GE(QFontInfo(zoomed.font.at(name)).pixelSize(),
                          int(QFontInfo(designed.font.at(name)).pixelSize() * zoom) - int(zoom))
                    << name.toStdString() << " at " << zoom;
            else
                EXPECT_DOUBLE_EQ(zoomed.font.at(name).pointSizeF(), desktopPoints * zoom)
                    << name.toStdString() << " at " << zoom;
        }
        EXPECT_DOUBLE_EQ(zoomed.plotLabel.pointSizeF(), desktopPoints * zoom);
        EXPECT_DOUBLE_EQ(zoomed.graphWidth, designed.graphWidth * zoom);
        // Qt draws a pen of width 0 one pixel wide, and 0 times any zoom stays 0, so the expected
        // width is the zoom itself, not a multiple of the designed width.
        EXPECT_DOUBLE_EQ(zoomed.axisWidth, zoom) << "from the one-pixel cosmetic pen";
        EXPECT_EQ(zoomed.tickLength, int(std::lround(designed.tickLength * zoom)));
        // The menu lies outside the central widget, so the snapshot does not include it.
        EXPECT_DOUBLE_EQ(window.widget<QMenu>("menuConfiguracion")->font().pointSizeF(),
                         desktopPoints * zoom);
    }
    // Comparisons are exact from here on: the designed values must come back themselves, without
    // rounding left over from 1.5.
    window.tuner.setZoom(1);
    const Look again = lookOf(window);
    EXPECT_EQ(again.geometry, designed.geometry);
    EXPECT_EQ(again.font, designed.font);
    EXPECT_EQ(again.plotLabel, designed.plotLabel);
    EXPECT_EQ(again.graphWidth, designed.graphWidth);
    EXPECT_EQ(again.axisWidth, designed.axisWidth);
    EXPECT_EQ(again.tickLength, designed.tickLength);
}

struct ZoomedView {
    const char* why;
    const char* steps; // D clicks "Debug", S the spectrum radio button
    double zoom;
    QSize size; // at zoom 1; height 0: the plot view's, which the window computes
};

void PrintTo(const ZoomedView& c, std::ostream* os)
{
    *os << c.why;
}

class TunerZoomView : public ::testing::TestWithParam<ZoomedView>
{
};

// Each view's window size scales with the zoom, the frame kept inside the
// screen (800 x 600 offscreen) and cut to it, whether the zoom comes before
// or after the view.
TEST_P(TunerZoomView, GivesTheWindowTheViewsScaledSize)
{
    const ZoomedView c = GetParam();
    // A fresh window for each order, since the second pass must start unzoomed and in the opening
    // view.
    for (bool zoomFirst : {true, false}) {
        RunningTuner window(silence(), QRect(10, 10, 600, 300));
        window.leaveRefreshesToTheTest();
        window.tuner.show();
        if (zoomFirst)
            window.tuner.setZoom(c.zoom);
        // An empty string clicks nothing, so the window keeps the size it was built with, 600 x
        // 300, as the base for scaling.
        for (const char* step = c.steps; *step; ++step)
            window.widget<QAbstractButton>(*step == 'D' ? "checkBox" : "showSpectreRadioButton")
                ->click();
        if (!zoomFirst)
            window.tuner.setZoom(c.zoom);
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = window.tuner.frameGeometry();
        EXPECT_TRUE(free.contains(frame)) << ::testing::PrintToString(frame);
        // What the frame's borders and title take is subtracted, leaving the largest client size
        // that fits.
        const QSize room = free.size() - (frame.size() - window.tuner.size());
        // 683 x 114 at 1.1 gives 751.3 x 125.4, so 751 x 125. The plot view's height is read after
        // zooming and is not multiplied again.
        const QSize wanted(int(std::lround(c.size.width() * c.zoom)),
                           c.size.height() ? int(std::lround(c.size.height() * c.zoom))
                                           : window.tuner.getPlotViewHeight());
        // Width and height are cut separately: 683 x 114 at 2 wants 1366 x 228, and on an 800 x
        // 600 screen only the width has to give way.
        EXPECT_EQ(window.tuner.size(), wanted.boundedTo(room)) << "zoom first: " << zoomFirst;
        window.tuner.hide();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, TunerZoomView,
    ::testing::Values(ZoomedView{"as opened", "", 1.25, {600, 300}},
                      ZoomedView{"compact", "DD", 1.1, {683, 114}},
                      ZoomedView{"compact, cut to the screen's width", "DD", 2, {683, 114}},
                      ZoomedView{"Debug", "D", 1.1, {683, 514}},
                      ZoomedView{"spectrum", "DS", 1.1, {683, 0}},
                      ZoomedView{"compact at 4", "DD", 4, {683, 114}}));

} // namespace
