// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "support/runningtuner.h"

#include "startup.h"
#include "ui_tuner.h"

#include <QAction>
#include <QApplication>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QCheckBox>
#include <QLCDNumber>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

// Where the window may stand with every view inside the 800 x 600 offscreen
// screen, so that the views keep it there.
const QRect kRoomy(20, 30, 700, 400);

class TunerView : public ::testing::Test
{
protected:
    QWidget* plot(const char* name) { return window.widget<QWidget>(name); }
    bool shown(const char* name) { return !plot(name)->isHidden(); }
    void clickDebug() { window.widget<QCheckBox>("checkBox")->click(); }
    void clickRadio(const char* name) { window.widget<QRadioButton>(name)->click(); }

    RunningTuner window{std::vector<short>(8000, 0), kRoomy};
};

TEST_F(TunerView, StartsCompactWithBothPlotsAndRadiosHidden)
{
    for (const char* name :
         {"spectralPlot", "signalPlot", "showSpectreRadioButton", "showSignalRadioButton"})
        EXPECT_FALSE(shown(name)) << name;
    for (const char* name : {"maxFreqNumber", "maxFreqNumberAfinado", "label", "noteLabel"})
        EXPECT_TRUE(shown(name)) << name;
}

TEST_F(TunerView, DebugOnShowsBothPlotsWithTheWaveformOnTop)
{
    clickDebug();
    for (const char* name : {"spectralPlot", "signalPlot", "showSpectreRadioButton",
                             "showSignalRadioButton", "maxFreqNumber", "maxFreqNumberAfinado"})
        EXPECT_TRUE(shown(name)) << name;
    const auto stack = window.tuner.centralWidget()->findChildren<QCustomPlot*>(
        QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(stack.size(), 2);
    EXPECT_EQ(stack.last()->objectName(), "signalPlot") << "created later, drawn on top";
    EXPECT_EQ(window.tuner.geometry(), QRect(20, 30, Tuner::kWindowWidth, Tuner::kDebugHeight));
}

TEST_F(TunerView, RadioButtonsChooseOnePlotAndSetTheHeight)
{
    clickDebug();
    clickRadio("showSpectreRadioButton");
    EXPECT_TRUE(shown("spectralPlot"));
    EXPECT_FALSE(shown("signalPlot"));
    EXPECT_EQ(window.tuner.geometry(),
              QRect(20, 30, Tuner::kWindowWidth, window.tuner.getPlotViewHeight()));

    window.tuner.setGeometry(20, 30, Tuner::kWindowWidth, 300);
    clickRadio("showSignalRadioButton");
    EXPECT_FALSE(shown("spectralPlot"));
    EXPECT_TRUE(shown("signalPlot"));
    EXPECT_EQ(window.tuner.height(), window.tuner.getPlotViewHeight());

    // Clicking the checked button again runs its slot once more.
    window.tuner.setGeometry(20, 30, Tuner::kWindowWidth, 300);
    clickRadio("showSignalRadioButton");
    EXPECT_TRUE(window.widget<QRadioButton>("showSignalRadioButton")->isChecked());
    EXPECT_EQ(window.tuner.height(), window.tuner.getPlotViewHeight());
}

// Each plot view on screen: both frequency displays lie whole inside the
// central widget, and the status bar keeps its height below it.
TEST_F(TunerView, PlotViewsShowBothDisplaysAndTheStatusBar)
{
    window.leaveRefreshesToTheTest();
    window.tuner.show();
    clickDebug();
    for (const char* radio : {"showSpectreRadioButton", "showSignalRadioButton"}) {
        clickRadio(radio);
        QApplication::processEvents();
        const QRect central = window.tuner.centralWidget()->rect();
        for (const char* name : {"maxFreqNumber", "maxFreqNumberAfinado"})
            EXPECT_TRUE(central.contains(window.widget<QWidget>(name)->geometry()))
                << name << " after " << radio << ": "
                << ::testing::PrintToString(window.widget<QWidget>(name)->geometry()) << " in "
                << ::testing::PrintToString(central);
        QStatusBar* status = window.tuner.statusBar();
        EXPECT_TRUE(status->isVisible()) << radio;
        EXPECT_EQ(status->height(), status->sizeHint().height()) << radio;
        EXPECT_EQ(status->geometry().bottom(), window.tuner.rect().bottom()) << radio;
        EXPECT_GE(status->y(), window.tuner.centralWidget()->geometry().bottom()) << radio;
    }
    window.tuner.hide();
}

// A real click, routed by the window to the widget under the pointer, on
// the middle of each radio button's indicator chooses that button.
TEST_F(TunerView, EachRadioIndicatorTakesAClick)
{
    window.leaveRefreshesToTheTest();
    window.tuner.show();
    clickDebug();
    QApplication::processEvents();
    for (const char* name : {"showSpectreRadioButton", "showSignalRadioButton"}) {
        auto* button = window.widget<QRadioButton>(name);
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect indicator =
            button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
        const QPoint at = button->mapTo(&window.tuner, indicator.center());
        QTest::mouseClick(window.tuner.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
        EXPECT_TRUE(button->isChecked()) << name;
        EXPECT_EQ(shown("spectralPlot"), std::string(name) == "showSpectreRadioButton") << name;
    }
    window.tuner.hide();
}

TEST_F(TunerView, DebugOffHidesTheDisplaysButNotTheLabel)
{
    clickDebug();
    clickDebug();
    for (const char* name : {"spectralPlot", "signalPlot", "showSpectreRadioButton",
                             "showSignalRadioButton", "maxFreqNumber", "maxFreqNumberAfinado"})
        EXPECT_FALSE(shown(name)) << name;
    EXPECT_TRUE(shown("label"));
    EXPECT_EQ(window.tuner.geometry(), QRect(20, 30, Tuner::kWindowWidth, Tuner::kCompactHeight));
}

TEST_F(TunerView, DebugKeepsTheWindowWhereItIs)
{
    window.tuner.show();
    const QPoint corner = window.tuner.geometry().topLeft();
    for (int click = 0; click < 6; ++click) {
        clickDebug();
        EXPECT_EQ(window.tuner.geometry().topLeft(), corner) << "after click " << click + 1;
    }
    window.tuner.hide();
}

TEST_F(TunerView, OnlyTheFirst64ChangesTheWaveformLength)
{
    auto* graph = window.widget<QCustomPlot>("signalPlot")->graph(0);
    window.refresh();
    EXPECT_EQ(graph->dataCount(), 256);

    for (const char* name : {"action128", "action256", "action512"})
        window.widget<QAction>(name)->trigger();
    window.refresh();
    EXPECT_EQ(graph->dataCount(), 256) << "the other sizes do nothing";

    window.widget<QAction>("action64")->trigger();
    window.refresh();
    EXPECT_EQ(graph->dataCount(), 64);
    EXPECT_EQ(graph->data()->at(63)->key, 63.0);
    EXPECT_EQ(window.mic.getWritePosition(), 3 * 256 % 4096) << "the capture block stays 256";
    EXPECT_EQ(window.fft.getPoints(), 4096);

    // A second choice unchecks the action, and unchecking changes nothing.
    window.widget<QAction>("action64")->trigger();
    window.refresh();
    EXPECT_EQ(graph->dataCount(), 64);
    auto* axis = window.widget<QCustomPlot>("signalPlot")->xAxis;
    EXPECT_EQ(axis->range(), QCPRange(0, 256));
}

// The window on screen with its timer stopped, so that only refresh()
// refreshes, and every replot of each plot counted. The capture counts
// upward, so each refresh brings a new waveform (16 plot units higher per
// block) and a new spectrum.
class ShownTuner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.leaveRefreshesToTheTest();
        window.tuner.show();
        for (const char* name : {"spectralPlot", "signalPlot"})
            QObject::connect(plot(name), &QCustomPlot::afterReplot, &window.tuner,
                             [this, name] { ++replots[name]; });
    }
    void TearDown() override { window.tuner.hide(); }

    QCustomPlot* plot(const std::string& name) { return window.widget<QCustomPlot>(name.c_str()); }
    // Steps, one letter each: D clicks "Debug", S the spectrum radio button,
    // W the waveform radio button, r refreshes once.
    void run(const std::string& steps)
    {
        for (char step : steps) {
            if (step == 'r')
                window.refresh();
            else
                window
                    .widget<QAbstractButton>(step == 'D'   ? "checkBox"
                                             : step == 'S' ? "showSpectreRadioButton"
                                                           : "showSignalRadioButton")
                    ->click();
        }
    }
    // Shown, and not the spectrum under the waveform, which covers it.
    bool inSight(const std::string& name)
    {
        return plot(name)->isVisible() &&
               !(name == "spectralPlot" && plot("signalPlot")->isVisible());
    }
    // The plot as it paints itself now, from what it last drew.
    QImage picture(const std::string& name) { return plot(name)->grab().toImage(); }

    std::map<std::string, int> replots;
    RunningTuner window{CaptureFile::countingSamples(8 * 8000)};
};

struct ViewReplots {
    const char* why;
    const char* steps;
    bool spectrumReplotted;
    bool signalReplotted;
};

void PrintTo(const ViewReplots& c, std::ostream* os)
{
    *os << c.why;
}

class ReplotsByView : public ShownTuner, public ::testing::WithParamInterface<ViewReplots>
{
};

TEST_P(ReplotsByView, OnlyPlotsInSightAreReplottedOnRefresh)
{
    const ViewReplots c = GetParam();
    run(c.steps);
    replots.clear();
    constexpr int kRefreshes = 5;
    window.refresh(kRefreshes);
    EXPECT_EQ(replots["spectralPlot"], c.spectrumReplotted ? kRefreshes : 0);
    EXPECT_EQ(replots["signalPlot"], c.signalReplotted ? kRefreshes : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Views, ReplotsByView,
    ::testing::Values(ViewReplots{"compact as opened", "rr", false, false},
                      // Debug shows both plots in one rectangle, the waveform on top:
                      // the spectrum under it is not seen.
                      ViewReplots{"Debug on", "rrD", false, true},
                      ViewReplots{"spectrum chosen", "DrSr", true, false},
                      ViewReplots{"waveform chosen", "DrSrW", false, true},
                      ViewReplots{"Debug on and off", "DrrD", false, false},
                      ViewReplots{"Debug off from the spectrum", "DSrD", false, false},
                      ViewReplots{"Debug on again after the spectrum", "DSrDrD", false, true}));

struct ShownLater {
    const char* why;
    // Leaves `plot` out of sight (hidden, or the spectrum under the
    // waveform) after it was drawn once and the data moved on.
    const char* before;
    // Brings `plot` into sight.
    const char* show;
    const char* plot;
};

void PrintTo(const ShownLater& c, std::ostream* os)
{
    *os << c.why;
}

class PlotShownLater : public ShownTuner, public ::testing::WithParamInterface<ShownLater>
{
};

TEST_P(PlotShownLater, ShowsTheLatestDataAtOnce)
{
    const ShownLater c = GetParam();
    run(c.before);
    ASSERT_FALSE(inSight(c.plot));
    const QImage stale = picture(c.plot);
    run(c.show);
    ASSERT_TRUE(inSight(c.plot));
    const QImage shown = picture(c.plot);

    plot(c.plot)->replot();
    const QImage latest = picture(c.plot);
    ASSERT_NE(stale, latest) << "the data moved on while the plot was hidden";
    EXPECT_EQ(shown, latest);
}

INSTANTIATE_TEST_SUITE_P(
    Views, PlotShownLater,
    ::testing::Values(ShownLater{"waveform, Debug on again", "DrDrrr", "D", "signalPlot"},
                      ShownLater{"spectrum, Debug on again and its radio button", "DrDrrr", "DS",
                                 "spectralPlot"},
                      ShownLater{"spectrum, its radio button", "DSrWrrr", "S", "spectralPlot"},
                      ShownLater{"waveform, its radio button", "DWrSrrr", "W", "signalPlot"},
                      ShownLater{"waveform, Debug on from the spectrum", "DSrrDrr", "DW",
                                 "signalPlot"},
                      // Under the waveform since Debug went on, uncovered as the
                      // waveform is hidden.
                      ShownLater{"spectrum, uncovered by its radio button", "rrDrrr", "S",
                                 "spectralPlot"},
                      ShownLater{"spectrum, uncovered from the waveform view", "DSrWrrDrr", "DS",
                                 "spectralPlot"}));

TEST(PlotsOnSilence, AreNotReplottedWhileTheirSeriesStayTheSame)
{
    const std::pair<const char*, const char*> views[] = {{"showSpectreRadioButton", "spectralPlot"},
                                                         {"showSignalRadioButton", "signalPlot"}};
    for (const auto& [radio, name] : views) {
        // Two blocks that count, then silence: once the ring holds only the
        // silence, every block brings the same all-zero series.
        RunningTuner window(concat(CaptureFile::countingSamples(2 * 256),
                                   std::vector<short>(4 * 8000, 0)));
        window.leaveRefreshesToTheTest();
        window.tuner.show();
        window.widget<QAbstractButton>("checkBox")->click();
        window.widget<QAbstractButton>(radio)->click();
        auto* plot = window.widget<QCustomPlot>(name);
        window.refresh(2 + kRefreshesToFillRing);
        int replots = 0;
        QObject::connect(plot, &QCustomPlot::afterReplot, [&replots] { ++replots; });
        window.refresh(5);
        EXPECT_EQ(replots, 0) << name;
        const QImage shown = plot->grab().toImage();
        plot->replot();
        EXPECT_EQ(shown, plot->grab().toImage()) << name << " shows its series as they are";
        window.tuner.hide();
    }
}

struct ViewPlace {
    const char* why;
    // Where the window starts: where the program opens it on this screen,
    // or its frame in the free area's bottom right corner (moved there).
    bool inCorner;
    // D clicks "Debug", S the spectrum radio button, W the waveform one.
    const char* steps;
    int height; // the view's own height, or kPlotView
};

// The height of a view chosen with a radio button, which the window computes.
constexpr int kPlotView = -1;

void PrintTo(const ViewPlace& c, std::ostream* os)
{
    *os << c.why;
}

// Every view on the screen the tests run on: 800 x 600 offscreen, and 400 x
// 300 logical pixels where the suite runs again at QT_SCALE_FACTOR=2.
class TunerOnScreen : public ::testing::TestWithParam<ViewPlace>
{
protected:
    QRect freeArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    RunningTuner window{std::vector<short>(8000, 0),
                        getWindowRectangle(QGuiApplication::primaryScreen()->geometry())};
};

TEST_P(TunerOnScreen, FrameStaysInsideTheFreeArea)
{
    const ViewPlace c = GetParam();
    window.leaveRefreshesToTheTest();
    window.tuner.show();
    const QRect free = freeArea();
    if (c.inCorner) {
        const QRect frame = window.tuner.frameGeometry();
        window.tuner.move(free.right() - frame.width() + 1, free.bottom() - frame.height() + 1);
    }
    for (const char* step = c.steps; *step; ++step)
        window
            .widget<QAbstractButton>(*step == 'D'   ? "checkBox"
                                     : *step == 'S' ? "showSpectreRadioButton"
                                                    : "showSignalRadioButton")
            ->click();

    const QRect frame = window.tuner.frameGeometry();
    const QRect client = window.tuner.geometry();
    EXPECT_TRUE(free.contains(frame)) << "frame " << ::testing::PrintToString(frame)
                                      << " in " << ::testing::PrintToString(free);
    // The view's size where the free area has room for it and its frame.
    const QSize room = free.size() - (frame.size() - client.size());
    const int height = c.height == kPlotView ? window.tuner.getPlotViewHeight() : c.height;
    EXPECT_EQ(client.size(), QSize(std::min(Tuner::kWindowWidth, room.width()),
                                   std::min(height, room.height())));
    window.tuner.hide();
}

INSTANTIATE_TEST_SUITE_P(
    Views, TunerOnScreen,
    ::testing::Values(ViewPlace{"Debug", false, "D", Tuner::kDebugHeight},
                      ViewPlace{"spectrum", false, "DS", kPlotView},
                      ViewPlace{"waveform", false, "DW", kPlotView},
                      ViewPlace{"compact again", false, "DD", Tuner::kCompactHeight},
                      ViewPlace{"compact from the spectrum", false, "DSD", Tuner::kCompactHeight},
                      ViewPlace{"Debug from the corner", true, "D", Tuner::kDebugHeight},
                      ViewPlace{"spectrum from the corner", true, "DS", kPlotView},
                      ViewPlace{"compact from the corner", true, "DD",
                                Tuner::kCompactHeight}));

TEST(TunerFormSetup, KeepsAnExistingObjectName)
{
    QMainWindow named;
    named.setObjectName("Custom");
    Ui_Tuner form;
    form.setupUi(&named);
    EXPECT_EQ(named.objectName(), "Custom");
    EXPECT_EQ(named.size(), QSize(683, 537));
}

// A view of its own in place of the form: it fills the client area, the
// form comes back as it was, the refreshes go on meanwhile and the zoom's
// keys wait.
TEST(TunerShownView, TakesTheFormsPlaceAndGivesItBack)
{
    // Small enough for every zoom on the 800 x 600 screen.
    RunningTuner window(CaptureFile::sineSamples(3 * 8000, 440, 8000), QRect(20, 30, 190, 140));
    window.leaveRefreshesToTheTest();
    window.tuner.show();
    QWidget* form = window.tuner.centralWidget();
    const QRect place = window.tuner.geometry();
    auto* view = new QLabel(QStringLiteral("large"));
    window.tuner.setShownView(view);
    EXPECT_EQ(window.tuner.getShownView(), view);
    EXPECT_EQ(window.tuner.centralWidget(), view);
    EXPECT_EQ(view->parentWidget(), &window.tuner);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(window.tuner.geometry(), place);
    QTest::keyClick(&window.tuner, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(window.tuner.getZoom(), 1.0) << "the zoom's keys wait";
    window.refresh(kRefreshesToFillRing + 2);
    EXPECT_EQ(window.tuner.getReading().note, "A") << "the refreshes go on";

    window.tuner.setShownView(nullptr);
    EXPECT_EQ(window.tuner.getShownView(), nullptr);
    EXPECT_EQ(window.tuner.centralWidget(), form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->parentWidget(), &window.tuner) << "kept for the next time";
    EXPECT_EQ(window.widget<QLabel>("noteLabel")->text(), "A");
    EXPECT_EQ(window.tuner.geometry(), place);
    window.tuner.hide();
}

} // namespace
