// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "window/debugplotter.h"

#include "programsizes.h"
#include "window/cachedaxespainter.h"

#include <qcustomplot.h>

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <cmath>

namespace {
// Waveform samples are scaled into the plot's -1000 .. 1000 range.
constexpr short kSignalDivisor = 16;
// The graphs' light blue, 6.2 : 1 on the window's grey.
constexpr QRgb kGraphBlue = qRgb(110, 170, 255);
// The library's tick lengths inside the axis rectangle, in pixels.
constexpr int kTickLength = 5;
constexpr int kSubTickLength = 2;

// Hands `values` to `graph` at the first values.size() of `keys`, which
// ascend. When the graph already holds those keys only the values change,
// in place: no allocation and no sort. Returns whether the graph's data
// changed (not so on silence, say).
bool updateGraph(QCPGraph* graph, const QVector<double>& keys, const QVector<double>& values)
{
    const int count = values.size();
    QSharedPointer<QCPGraphDataContainer> data = graph->data();
    if (data->size() != count) {
        graph->setData(keys.mid(0, count), values, true);
        return true;
    }
    bool changed = false;
    auto point = data->begin();
    for (int i = 0; i < count; ++i, ++point) {
        changed = changed || point->value != values[i];
        point->value = values[i];
    }
    return changed;
}

// Spares a plot replot work that nothing on screen shows: the legend stays
// hidden, yet a replot measures the text of every item in it; and the empty
// overlay layer would get a paint buffer of its own to clear on every replot
// and to draw on every paint.
void skipUnseenPlotWork(QCustomPlot* plot)
{
    plot->setAutoAddPlottableToLegend(false);
    plot->layer("overlay")->setMode(QCPLayer::lmLogical);
}

// The plot in the window's colours: its background, pale axes and titles,
// dim grid lines, and graphs in a light blue that stands at 6.2 : 1 on the
// background (the library's pure blue would stand at 1.7 : 1). Lines and
// ticks are as thick and as long as the library draws them at zoom 1, and
// `zoom` times that at a larger zoom.
void paintPlotDark(QCustomPlot* plot, const QPalette& palette, double zoom = 1)
{
    // Width 0 is the library's one-pixel cosmetic pen.
    const double line = zoom == 1 ? 0 : zoom;
    const QColor text = palette.color(QPalette::WindowText);
    const QPen axisPen(text, line);
    const QPen gridPen(palette.color(QPalette::Light), line, Qt::DotLine);
    plot->setBackground(QBrush(palette.color(QPalette::Window)));
    for (QCPAxis* axis : plot->axisRect()->axes()) {
        axis->setBasePen(axisPen);
        axis->setTickPen(axisPen);
        axis->setSubTickPen(axisPen);
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
        axis->grid()->setPen(gridPen);
        axis->grid()->setZeroLinePen(gridPen);
        axis->setTickLength(int(std::lround(kTickLength * zoom)), 0);
        axis->setSubTickLength(int(std::lround(kSubTickLength * zoom)), 0);
    }
    for (int i = 0; i < plot->graphCount(); ++i)
        plot->graph(i)->setPen(QPen(QColor(kGraphBlue), zoom));
}

// Whether `upper` hides all of `lower`: a later sibling, so drawn over it,
// whose rectangle holds lower's. A plot paints the whole of its rectangle
// (the window gives both a solid background).
bool hides(const QWidget* upper, const QWidget* lower)
{
    const QWidget* parent = lower->parentWidget();
    if (upper == lower || !parent || upper->parentWidget() != parent ||
        !upper->geometry().contains(lower->geometry()))
        return false;
    const QObjectList& siblings = parent->children();
    return siblings.indexOf(const_cast<QWidget*>(upper)) >
           siblings.indexOf(const_cast<QWidget*>(lower));
}

QVector<double> countingKeys(int count)
{
    QVector<double> keys(count);
    for (int i = 0; i < count; ++i)
        keys[i] = i;
    return keys;
}
} // namespace

DebugPlotter::DebugPlotter(QCustomPlot* spectrumPlot, QCustomPlot* signalPlot, QObject* parent)
    : QObject(parent), spectrumPlot(spectrumPlot), signalPlot(signalPlot)
{}

void DebugPlotter::initializeKeys(int signalLength)
{
    spectrumKeys = countingKeys(kTransformLength);
    signalKeys = countingKeys(signalLength);
}

void DebugPlotter::initializeSpectralPlot(const QPalette& palette)
{
    QCustomPlot* plot = spectrumPlot;
    plot->hide();
    plot->installEventFilter(this);
    skipUnseenPlotWork(plot);
    plot->addGraph();
    plot->addGraph();
    paintPlotDark(plot, palette);
    plot->graph(0)->setAdaptiveSampling(true);
    plot->graph(1)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 10));

    plot->xAxis->setRange(0, kSpectrumBins);
    plot->xAxis->setTickLabels(false);
    // The titles are the window's texts, in its translation context.
    plot->xAxis->setLabel(QCoreApplication::translate("Tuner", "Frecuencia"));
    plot->yAxis->setRange(0, 500);
    plot->yAxis->setSubTicks(false);
    plot->yAxis->setTickLabels(false);
    plot->yAxis->setLabel(QCoreApplication::translate("Tuner", "Magnitud"));
    plot->xAxis2->setRange(0, 500);
    plot->xAxis2->setVisible(true);
    plot->xAxis2->setTickLabels(false);
    plot->yAxis2->setVisible(true);
    plot->yAxis2->setTickLabels(false);
    plot->yAxis2->setSubTicks(false);
    // The axes look the same on every refresh: drawn from an image of them.
    spectrumAxes = new CachedAxesPainter(plot, QBrush(palette.color(QPalette::Window)));
}

void DebugPlotter::initializeSignalPlot(const QPalette& palette, int signalLength)
{
    QCustomPlot* plot = signalPlot;
    plot->hide();
    plot->installEventFilter(this);
    skipUnseenPlotWork(plot);
    plot->addGraph();
    paintPlotDark(plot, palette);
    plot->graph(0)->setAdaptiveSampling(true);

    plot->xAxis->setRange(0, signalLength);
    plot->xAxis->grid()->setVisible(false);
    plot->xAxis->setTickLabels(false);
    plot->xAxis->setLabel(QCoreApplication::translate("Tuner", "Muestras"));
    plot->yAxis->setRange(-1000, 1000);
    plot->yAxis->setVisible(true);
    plot->yAxis->setTickLabels(false);
    plot->yAxis->setLabel(QCoreApplication::translate("Tuner", "Amplitud"));
    plot->xAxis2->setRange(0, signalLength);
    plot->xAxis2->setVisible(true);
    plot->xAxis2->setTickLabels(false);
    plot->yAxis2->setRange(-1000, 1000);
    plot->yAxis2->setVisible(true);
    plot->yAxis2->setTickLabels(false);
    // The axes look the same on every refresh: drawn from an image of them.
    signalAxes = new CachedAxesPainter(plot, QBrush(palette.color(QPalette::Window)));
}

void DebugPlotter::setSpectrum(const double* magnitudes)
{
    // Entries past the 2048 magnitudes stay 0 from the first refresh on.
    if (spectrumValues.size() != kTransformLength)
        spectrumValues.fill(0.0, kTransformLength);
    std::copy(magnitudes, magnitudes + kSpectrumBins, spectrumValues.begin());
}

void DebugPlotter::setSignal(const short* block, int count)
{
    signalValues.resize(count);
    for (int i = 0; i < count; ++i)
        signalValues[i] = block[i] / kSignalDivisor;
}

void DebugPlotter::replotChanged()
{
    const bool spectrumChanged = updateGraph(spectrumPlot->graph(0), spectrumKeys, spectrumValues);
    // As many keys as values: after "&64" the graph takes the first 64 keys.
    const bool signalChanged = updateGraph(signalPlot->graph(0), signalKeys, signalValues);
    // A plot out of sight keeps its data but is drawn only once it comes
    // into sight (eventFilter); a plot in sight always shows its data, so
    // one whose data stayed the same is left as it is.
    if (spectrumChanged && isPlotSeen(spectrumPlot))
        spectrumPlot->replot(QCustomPlot::rpRefreshHint);
    if (signalChanged && isPlotSeen(signalPlot))
        signalPlot->replot(QCustomPlot::rpRefreshHint);
}

void DebugPlotter::applyZoom(double zoom, const QPalette& palette, const QFont& font)
{
    const std::pair<QCustomPlot*, CachedAxesPainter*> plots[] = {{spectrumPlot, spectrumAxes},
                                                                 {signalPlot, signalAxes}};
    for (const auto& [plot, axes] : plots) {
        paintPlotDark(plot, palette, zoom);
        for (QCPAxis* axis : plot->axisRect()->axes()) {
            axis->setLabelFont(font);
            axis->setTickLabelFont(font);
        }
        axes->invalidate();
        if (isPlotSeen(plot))
            plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

bool DebugPlotter::isPlotSeen(const QCustomPlot* plot) const
{
    if (!plot->isVisible())
        return false;
    for (const QCustomPlot* other : {spectrumPlot, signalPlot})
        if (other->isVisible() && hides(other, plot))
            return false;
    return true;
}

bool DebugPlotter::eventFilter(QObject* watched, QEvent* event)
{
    // Refreshes skip plots out of sight, so a plot that comes into sight,
    // shown or uncovered, is drawn from its latest data now; the paint that
    // follows puts it on screen.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) &&
        (watched == spectrumPlot || watched == signalPlot)) {
        auto* changed = static_cast<QCustomPlot*>(watched);
        for (QCustomPlot* plot : {spectrumPlot, signalPlot}) {
            const bool comesIntoSight =
                type == QEvent::Show ? plot == changed : hides(changed, plot);
            if (comesIntoSight && isPlotSeen(plot))
                plot->replot(QCustomPlot::rpQueuedRefresh);
        }
    }
    return QObject::eventFilter(watched, event);
}
