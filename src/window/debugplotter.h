// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <QObject>
#include <QPalette>
#include <QVector>

class CachedAxesPainter;
class QCustomPlot;
class QFont;

// The two plots behind "Debug": the spectrum (the ring's magnitudes, bins
// [0, kSpectrumBins) on the keys 0 .. kTransformLength - 1) and the waveform
// (the newest block's first samples, scaled into -1000 .. 1000).
//
// Both plots receive their series on every refresh, but only a plot in
// sight is replotted: one that is shown and not wholly covered by the other
// (after "Debug" both are shown in one rectangle, the waveform over the
// spectrum), and only when its series changed (not on silence). A plot is
// replotted as it comes into sight, shown or uncovered: the plotter watches
// both plots' show and hide events.
//
// The plots belong to the form and must outlive the plotter; the plotter
// keeps the series and gives each plot its graphs and the painter of its
// axes (CachedAxesPainter), which the plot owns. User-interface thread only.
class DebugPlotter : public QObject
{
    Q_OBJECT

public:
    DebugPlotter(QCustomPlot* spectrumPlot, QCustomPlot* signalPlot, QObject* parent);

    // The keys of both series: the spectrum's kTransformLength, the
    // waveform's `signalLength` (at most kBlockFrames).
    void initializeKeys(int signalLength);
    // Each plot hidden, its graphs, ranges and titles, in the window's
    // dark `palette` (its Window and WindowText, and Light for the grid);
    // the waveform's x axis spans `signalLength` samples.
    void initializeSpectralPlot(const QPalette& palette);
    void initializeSignalPlot(const QPalette& palette, int signalLength);

    // The spectrum's values: kSpectrumBins magnitudes, the rest 0.
    void setSpectrum(const double* magnitudes);
    // The waveform's values: the first `count` samples of `block`.
    void setSignal(const short* block, int count);
    // Hands both series to their graphs and replots each plot in sight
    // whose series changed.
    void replotChanged();

    // The plots' pens, ticks and fonts at `zoom` (1 to 4), in `palette`
    // and `font`; each plot in sight is replotted.
    void applyZoom(double zoom, const QPalette& palette, const QFont& font);

    // Shown, and not wholly covered by the other plot.
    bool isPlotSeen(const QCustomPlot* plot) const;

protected:
    // Replots a plot as it comes into sight.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCustomPlot* spectrumPlot;
    QCustomPlot* signalPlot;
    QVector<double> spectrumKeys;
    QVector<double> spectrumValues;
    QVector<double> signalKeys;
    QVector<double> signalValues;
    // The plots' axes, drawn from images of them; the plots own them.
    CachedAxesPainter* spectrumAxes = nullptr;
    CachedAxesPainter* signalAxes = nullptr;
};
