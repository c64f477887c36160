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
        // Small enough that every step fits the 800 x 600 screen.
        window.leaveRefreshesToTheTest();
        window.tuner.show();
        window.tuner.activateWindow();
        (void)QTest::qWaitForWindowActive(&window.tuner);
    }
    ~TunerZoomKeys() override { window.tuner.hide(); }

    RunningTuner window{silence(), QRect(0, 0, 190, 140)};
};

TEST_P(TunerZoomKeys, StepTheZoom)
{
    EXPECT_EQ(window.tuner.getZoom(), 1.0) << "every run starts at 1";
    QWidget* note = window.widget<QWidget>("noteLabel");
    QWidget* plot = window.widget<QWidget>("signalPlot");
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
    // A window that fits the screen at every zoom.
    RunningTuner window(silence(), QRect(0, 0, 190, 140));
    const Look designed = lookOf(window);
    const double desktopPoints = QApplication::font().pointSizeF();
    for (double zoom : {2.0, 4.0, 1.5}) {
        window.tuner.setZoom(zoom);
        const Look zoomed = lookOf(window);
        for (const auto& [name, rect] : designed.geometry) {
            const QRect expected(
                int(std::lround(rect.x() * zoom)), int(std::lround(rect.y() * zoom)),
                int(std::lround(rect.width() * zoom)), int(std::lround(rect.height() * zoom)));
            EXPECT_EQ(zoomed.geometry.at(name), expected) << name.toStdString() << " at " << zoom;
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
        EXPECT_DOUBLE_EQ(zoomed.axisWidth, zoom) << "from the one-pixel cosmetic pen";
        EXPECT_EQ(zoomed.tickLength, int(std::lround(designed.tickLength * zoom)));
        EXPECT_DOUBLE_EQ(window.widget<QMenu>("menuConfiguracion")->font().pointSizeF(),
                         desktopPoints * zoom);
    }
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
    QSize size;   // at zoom 1; height 0: the plot view's, which the window computes
    double taken; // the zoom the window fits at: `zoom`, or a step under it
};

void PrintTo(const ZoomedView& c, std::ostream* os)
{
    *os << c.why;
}

class TunerZoomView : public ::testing::TestWithParam<ZoomedView>
{
};

// Each view's window size scales with the zoom, the frame kept inside the
// screen (800 x 600 offscreen), whether the zoom comes before or after the
// view; a zoom at which the view would not fit is not taken, so the window
// keeps its whole size.
TEST_P(TunerZoomView, GivesTheWindowTheViewsScaledSize)
{
    const ZoomedView c = GetParam();
    for (bool zoomFirst : {true, false}) {
        RunningTuner window(silence(), QRect(10, 10, 600, 300));
        window.leaveRefreshesToTheTest();
        window.tuner.show();
        if (zoomFirst)
            window.tuner.setZoom(c.zoom);
        for (const char* step = c.steps; *step; ++step)
            window.widget<QAbstractButton>(*step == 'D' ? "checkBox" : "showSpectreRadioButton")
                ->click();
        if (!zoomFirst)
            window.tuner.setZoom(c.zoom);
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = window.tuner.frameGeometry();
        EXPECT_TRUE(free.contains(frame)) << ::testing::PrintToString(frame);
        EXPECT_DOUBLE_EQ(window.tuner.getZoom(), c.taken) << "zoom first: " << zoomFirst;
        const QSize wanted(int(std::lround(c.size.width() * c.taken)),
                           c.size.height() ? int(std::lround(c.size.height() * c.taken))
                                           : window.tuner.getPlotViewHeight());
        EXPECT_EQ(window.tuner.size(), wanted) << "zoom first: " << zoomFirst;
        window.tuner.hide();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, TunerZoomView,
    ::testing::Values(ZoomedView{"as opened", "", 1.25, {600, 300}, 1.25},
                      ZoomedView{"compact", "DD", 1.1, {683, 114}, 1.1},
                      // 1.25 would make it 854 wide: none over 1 fits 800.
                      ZoomedView{"compact, wider than the screen at 2", "DD", 2, {683, 114}, 1},
                      ZoomedView{"Debug", "D", 1.1, {683, 514}, 1.1},
                      ZoomedView{"spectrum", "DS", 1.1, {683, 0}, 1.1},
                      ZoomedView{"compact at 4", "DD", 4, {683, 114}, 1}));

struct TopStep {
    const char* why;
    QRect opened;
    const char* steps; // D clicks "Debug" before the keys
    double top;
};

void PrintTo(const TopStep& c, std::ostream* os)
{
    *os << c.why;
}

class TunerZoomTop : public ::testing::TestWithParam<TopStep>
{
};

// Ctrl++ goes up to the largest step at which the view fits the 800 x 600
// screen, frame and all, and no further: the window is never cut.
TEST_P(TunerZoomTop, StopsAtTheLargestStepThatFits)
{
    const TopStep c = GetParam();
    RunningTuner window(silence(), c.opened);
    window.leaveRefreshesToTheTest();
    window.tuner.show();
    window.tuner.activateWindow();
    (void)QTest::qWaitForWindowActive(&window.tuner);
    const QSize designed = *c.steps ? QSize(683, 514) : c.opened.size();
    for (const char* step = c.steps; *step; ++step)
        window.widget<QAbstractButton>("checkBox")->click();
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(&window.tuner, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(window.tuner.getZoom(), c.top);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(free.contains(window.tuner.frameGeometry()))
        << ::testing::PrintToString(window.tuner.frameGeometry());
    EXPECT_EQ(window.tuner.size(), QSize(int(std::lround(designed.width() * c.top)),
                                         int(std::lround(designed.height() * c.top))))
        << "whole, not cut";
    window.tuner.setZoom(4);
    EXPECT_DOUBLE_EQ(window.tuner.getZoom(), c.top) << "nor past it when set";
    window.tuner.hide();
}

INSTANTIATE_TEST_SUITE_P(Views, TunerZoomTop,
                         ::testing::Values(
                             // 750 x 500 at 2.5; 2.75 would be 825 wide.
                             TopStep{"a small window", QRect(10, 10, 300, 200), "", 2.5},
                             // 600 x 540 at 3; 3.5 would be 630 high.
                             TopStep{"one held by the screen's height", QRect(10, 10, 200, 180), "",
                                     3},
                             // Debug is 683 x 514: 1.25 would be 854 wide.
                             TopStep{"Debug", QRect(10, 10, 300, 200), "D", 1}));

// A view that would not fit at the present zoom lowers it to the largest
// that fits: Debug never leaves the screen.
TEST(TunerZoomTop, ViewLargerThanTheScreenLowersTheZoom)
{
    RunningTuner window(silence(), QRect(10, 10, 300, 200));
    window.leaveRefreshesToTheTest();
    window.tuner.show();
    window.tuner.setZoom(2.5);
    ASSERT_DOUBLE_EQ(window.tuner.getZoom(), 2.5);
    window.widget<QAbstractButton>("checkBox")->click();
    EXPECT_DOUBLE_EQ(window.tuner.getZoom(), 1);
    EXPECT_EQ(window.tuner.size(), QSize(683, 514));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(
        window.tuner.frameGeometry()));
    window.tuner.hide();
}

// Zoomed up near the screen's corner the window is moved to fit; zoomed
// down again it goes back where it was, unless it was moved meanwhile.
TEST(TunerZoomTop, GoesBackWhereItWasWhenTheZoomComesDown)
{
    RunningTuner window(silence(), QRect(400, 300, 300, 200));
    window.leaveRefreshesToTheTest();
    window.tuner.show();
    window.tuner.activateWindow();
    (void)QTest::qWaitForWindowActive(&window.tuner);
    const QPoint start = window.tuner.geometry().topLeft();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    for (int i = 0; i < 4; ++i) // to 2: 600 x 400, moved up and left
        QTest::keyClick(&window.tuner, Qt::Key_Plus, Qt::ControlModifier);
    ASSERT_DOUBLE_EQ(window.tuner.getZoom(), 2);
    EXPECT_NE(window.tuner.geometry().topLeft(), start);
    EXPECT_TRUE(free.contains(window.tuner.frameGeometry()));
    QTest::keyClick(&window.tuner, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_TRUE(free.contains(window.tuner.frameGeometry())) << "at 1.75";
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&window.tuner, Qt::Key_Minus, Qt::ControlModifier);
    ASSERT_DOUBLE_EQ(window.tuner.getZoom(), 1);
    EXPECT_EQ(window.tuner.geometry().topLeft(), start);

    // Moved at 2, the window stays where it was put.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&window.tuner, Qt::Key_Plus, Qt::ControlModifier);
    window.tuner.move(50, 60);
    QApplication::processEvents();
    const QPoint moved = window.tuner.geometry().topLeft();
    QTest::keyClick(&window.tuner, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(window.tuner.geometry().topLeft(), moved);
    window.tuner.hide();
}

} // namespace
