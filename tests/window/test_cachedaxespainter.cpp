// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "window/cachedaxespainter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The size of the window's plots.
const QSize kPlotSize(661, 321);

// Axes without tick labels, which the painter can keep as an image. The grid stays at its default,
// so it is part of what must match.
void configureSpectrumAxes(QCustomPlot& plot)
{
    plot.xAxis->setRange(0, 2048);
    plot.xAxis->setTickLabels(false);
    plot.xAxis->setLabel("Frecuencia");
    plot.yAxis->setRange(0, 500);
    plot.yAxis->setSubTicks(false);
    plot.yAxis->setTickLabels(false);
    plot.yAxis->setLabel("Magnitud");
    plot.xAxis2->setRange(0, 500);
    plot.xAxis2->setVisible(true);
    plot.xAxis2->setTickLabels(false);
    plot.yAxis2->setVisible(true);
    plot.yAxis2->setTickLabels(false);
    plot.yAxis2->setSubTicks(false);
}

// Differs from the spectrum in its hidden vertical grid lines, its visible subticks and a range on
// both sides of zero.
void configureWaveformAxes(QCustomPlot& plot)
{
    plot.xAxis->setRange(0, 256);
    plot.xAxis->grid()->setVisible(false);
    plot.xAxis->setTickLabels(false);
    plot.xAxis->setLabel("Muestras");
    plot.yAxis->setRange(-1000, 1000);
    plot.yAxis->setTickLabels(false);
    plot.yAxis->setLabel("Amplitud");
    plot.xAxis2->setRange(0, 256);
    plot.xAxis2->setVisible(true);
    plot.xAxis2->setTickLabels(false);
    plot.yAxis2->setRange(-1000, 1000);
    plot.yAxis2->setVisible(true);
    plot.yAxis2->setTickLabels(false);
}

// Tick labels outside the axis rectangle: text in the margins only. The
// plot draws them from pixmaps of its own, which an image taken of the axes
// cannot use.
void configureTickLabels(QCustomPlot& plot)
{
    configureSpectrumAxes(plot);
    plot.xAxis->setTickLabels(true);
    plot.yAxis->setTickLabels(true);
}

// With phCacheLabels off, the plot draws label text directly instead of from its own pixmaps, and
// the axes can be cached again.
void configureUncachedTickLabels(QCustomPlot& plot)
{
    configureTickLabels(plot);
    plot.setPlottingHint(QCP::phCacheLabels, false);
}

// Tick labels inside: antialiased text over the grid and the graph.
void configureTickLabelsInside(QCustomPlot& plot)
{
    configureUncachedTickLabels(plot);
    plot.xAxis->setTickLabelSide(QCPAxis::lsInside);
    plot.yAxis->setTickLabelSide(QCPAxis::lsInside);
}

// A plot as the window builds one: white background, one graph whose
// zigzag crosses the whole axis rectangle, so that it lies under the ticks.
struct ShownPlot {
    // The order counts: configure() must run before the y range is read, because the graph's
    // values are scaled to that range.
    explicit ShownPlot(const std::function<void(QCustomPlot&)>& configure)
    {
        plot.resize(kPlotSize);
        plot.setBackground(kBackground);
        plot.addGraph();
        configure(plot);
        QVector<double> keys, values;
        const double low = plot.yAxis->range().lower, span = plot.yAxis->range().size();
        for (int i = 0; i < 4096; ++i) {
            keys.append(i);
            // Steps of 37 wrap at the span, so the line jumps up and down over the whole height.
            // With the range 0 to 500, i = 13 gives 481 and i = 14 gives 518 % 500 = 18. The span
            // must be at least 1, or the remainder would divide by zero.
            values.append(low + (i * 37) % int(span));
        }
        plot.graph(0)->setData(keys, values);
        plot.show();
    }
    ~ShownPlot() { plot.hide(); }

    // The plot replotted, as it paints itself from its buffer.
    QImage picture()
    {
        plot.replot();
        return plot.grab().toImage();
    }

    // The painter is given this same brush, so that its image and the plot agree on the
    // background.
    const QBrush kBackground{Qt::white};
    QCustomPlot plot;
};

// cached tells whether the painter is expected to use its image for these axes or to leave them to
// the plot.
struct AxesCase {
    const char* why;
    void (*configure)(QCustomPlot&);
    bool cached;
};

void PrintTo(const AxesCase& c, std::ostream* os)
{
    *os << c.why;
}

// Two plots built alike, one plain and one with the painter, so that any difference in their
// pictures comes from the painter. GoogleTest sets the parameter before it builds the fixture,
// which lets the members use GetParam(). The painter stands last because it takes the address of
// the cached plot.
class CachedAxes : public ::testing::TestWithParam<AxesCase>
{
protected:
    ShownPlot reference{GetParam().configure};
    ShownPlot cached{GetParam().configure};
    CachedAxesPainter* painter = new CachedAxesPainter(&cached.plot, cached.kBackground);
};

TEST_P(CachedAxes, LookTheSameAsAxesDrawnInPlace)
{
    const QImage expected = reference.picture();
    const QImage first = cached.picture();
    // Asked after the first picture, since a painter may give up its image while painting.
    EXPECT_EQ(painter->isCaching(), GetParam().cached);
    // Only cached cases must match from the first picture on; the others are held to the second
    // one below.
    if (GetParam().cached) {
        EXPECT_EQ(first, expected);
    }
    // From the image again, or, once they went back, by the axes themselves.
    EXPECT_EQ(cached.picture(), expected);
}

TEST_P(CachedAxes, FollowARangeATitleAndASize)
{
    // Painted once before any change, so that an image of the old axes exists and has to be
    // replaced.
    cached.picture();
    const std::function<void(QCustomPlot&)> changes[] = {
        [](QCustomPlot& p) { p.xAxis->setRange(0, 1000); },
        [](QCustomPlot& p) { p.yAxis2->setRange(-3, 3); },
        [](QCustomPlot& p) { p.yAxis->setLabel("Otra"); },
        [](QCustomPlot& p) { p.xAxis2->setVisible(false); },
        [](QCustomPlot& p) { p.resize(400, 250); },
    };
    // The changes add up: the resize comes last, on plots that already have the new ranges, the
    // new title and the hidden top axis. Both plots get the same change before they are compared.
    for (const auto& change : changes) {
        change(reference.plot);
        change(cached.plot);
        EXPECT_EQ(cached.picture(), reference.picture());
    }
}

INSTANTIATE_TEST_SUITE_P(Plots, CachedAxes,
                         ::testing::Values(AxesCase{"spectrum", &configureSpectrumAxes, true},
                                           AxesCase{"waveform", &configureWaveformAxes, true},
                                           AxesCase{"tick labels, drawn in place",
                                                    &configureTickLabels, false},
                                           AxesCase{"tick labels the plot does not cache",
                                                    &configureUncachedTickLabels, true},
                                           AxesCase{"tick labels inside, drawn in place",
                                                    &configureTickLabelsInside, false}));

// Sets the limit of what the painter notices by itself: after a change of looks such as a pen, the
// caller must call invalidate().
TEST(CachedAxesImage, KeepsOtherLooksUntilInvalidated)
{
    ShownPlot reference(&configureSpectrumAxes);
    ShownPlot cached(&configureSpectrumAxes);
    auto* painter = new CachedAxesPainter(&cached.plot, cached.kBackground);
    // Fills the image with the old pen; without this step the first image would already be red and
    // the inequality below would fail.
    cached.picture();

    const QPen red(Qt::red);
    for (QCustomPlot* p : {&reference.plot, &cached.plot})
        p->xAxis->setBasePen(red);
    const QImage expected = reference.picture();
    EXPECT_NE(cached.picture(), expected) << "a pen is not part of what the image follows";
    painter->invalidate();
    // After invalidate() the next picture is made from the axes as they are now, with the red pen.
    EXPECT_EQ(cached.picture(), expected);
}

TEST(CachedAxesImage, LeavesAxesInPlaceWhenTheirLayerHoldsMore)
{
    ShownPlot cached(&configureSpectrumAxes);
    // Moved before the painter is built, so the painter finds the graph among the axes. An image
    // of that layer would hold the graph as well, and new data would not show.
    cached.plot.graph(0)->setLayer("axes");
    auto* painter = new CachedAxesPainter(&cached.plot, cached.kBackground);
    ShownPlot reference(&configureSpectrumAxes);
    reference.plot.graph(0)->setLayer("axes");
    // Checked before any picture is taken, so the painter must have made this choice while it was
    // built.
    EXPECT_FALSE(painter->isCaching());
    EXPECT_EQ(cached.picture(), reference.picture());
}

} // namespace
