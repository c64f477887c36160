// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "support/runningtuner.h"

#include "ui_tuner.h"

#include <QAction>
#include <QCheckBox>
#include <QLCDNumber>
#include <QLabel>
#include <QRadioButton>
#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace {

// Clicks through the tuner window's Debug box, radio buttons and size menu, and checks which
// widgets are shown, the window's geometry and the length of the waveform. Every test gets a fresh
// window fed with silence, since what matters is the layout and not the reading. The Debug click
// comes before the radio clicks because the radios start hidden. Most tests never show the window,
// so visibility is read from the widgets' own hidden flags. The last test needs no tuner and sets
// up the generated form on a bare main window.
class TunerView : public ::testing::Test
{
protected:
    // Finds any widget by its object name, labels and buttons as well as plots.
    QWidget* plot(const char* name) { return window.widget<QWidget>(name); }
    // isHidden() tells whether the widget itself was hidden. isVisible() would be false for
    // everything here until the window is shown.
    bool shown(const char* name) { return !plot(name)->isHidden(); }
    void clickDebug() { window.widget<QCheckBox>("checkBox")->click(); }
    void clickRadio(const char* name) { window.widget<QRadioButton>(name)->click(); }

    RunningTuner window{std::vector<short>(8000, 0)};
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
    // Qt keeps child widgets in stacking order, so the last direct child found is drawn on top.
    const auto stack = window.tuner.centralWidget()->findChildren<QCustomPlot*>(
        QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(stack.size(), 2);
    EXPECT_EQ(stack.last()->objectName(), "signalPlot") << "created later, drawn on top";
    EXPECT_EQ(window.tuner.geometry(), QRect(480, 216, Tuner::kWindowWidth, Tuner::kDebugHeight));
}

TEST_F(TunerView, RadioButtonsChooseOnePlotAndSetTheHeight)
{
    clickDebug();
    clickRadio("showSpectreRadioButton");
    EXPECT_TRUE(shown("spectralPlot"));
    EXPECT_FALSE(shown("signalPlot"));
    EXPECT_EQ(window.tuner.geometry(), QRect(480, 216, Tuner::kWindowWidth, Tuner::kPlotHeight));

    // The first radio click already left the height at kPlotHeight. Changing it to 300 makes the
    // check below prove that the second click sets it again.
    window.tuner.setGeometry(480, 216, Tuner::kWindowWidth, 300);
    clickRadio("showSignalRadioButton");
    EXPECT_FALSE(shown("spectralPlot"));
    EXPECT_TRUE(shown("signalPlot"));
    EXPECT_EQ(window.tuner.height(), Tuner::kPlotHeight);

    // Clicking the checked button again runs its slot once more.
    window.tuner.setGeometry(480, 216, Tuner::kWindowWidth, 300);
    clickRadio("showSignalRadioButton");
    EXPECT_TRUE(window.widget<QRadioButton>("showSignalRadioButton")->isChecked());
    EXPECT_EQ(window.tuner.height(), Tuner::kPlotHeight);
}

TEST_F(TunerView, DebugOffHidesTheDisplaysButNotTheLabel)
{
    clickDebug();
    // The second click unchecks the box, so this tests the way back from the Debug view and not
    // the starting state.
    clickDebug();
    for (const char* name : {"spectralPlot", "signalPlot", "showSpectreRadioButton",
                             "showSignalRadioButton", "maxFreqNumber", "maxFreqNumberAfinado"})
        EXPECT_FALSE(shown(name)) << name;
    EXPECT_TRUE(shown("label"));
    EXPECT_EQ(window.tuner.geometry(), QRect(480, 216, Tuner::kWindowWidth, Tuner::kCompactHeight));
}

TEST_F(TunerView, DebugKeepsTheWindowWhereItIs)
{
    // Shown for real, because a window manager or platform can move a visible window when its size
    // changes.
    window.tuner.show();
    const QPoint corner = window.tuner.geometry().topLeft();
    // Six clicks switch Debug on and off three times, so a small drift per switch would add up and
    // be seen.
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
    // Keys are sample indexes, so the last of 64 points has key 63.
    EXPECT_EQ(graph->data()->at(63)->key, 63.0);
    // Three refreshes have written 3 * 256 = 768 samples; blocks of 64 would have left the
    // position elsewhere.
    EXPECT_EQ(window.mic.getWritePosition(), 3 * 256 % 4096) << "the capture block stays 256";
    EXPECT_EQ(window.fft.getPoints(), 4096);

    // A second choice unchecks the action, and unchecking changes nothing.
    window.widget<QAction>("action64")->trigger();
    window.refresh();
    EXPECT_EQ(graph->dataCount(), 64);
    auto* axis = window.widget<QCustomPlot>("signalPlot")->xAxis;
    // The axis keeps its 256 samples, so the 64 points fill only its first quarter.
    EXPECT_EQ(axis->range(), QCPRange(0, 256));
}

TEST(TunerFormSetup, KeepsAnExistingObjectName)
{
    QMainWindow named;
    named.setObjectName("Custom");
    Ui_Tuner form;
    form.setupUi(&named);
    EXPECT_EQ(named.objectName(), "Custom");
    // The form still sets its own size; only the name that was already there is kept.
    EXPECT_EQ(named.size(), QSize(683, 537));
}

} // namespace
