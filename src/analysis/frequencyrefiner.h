// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <vector>

// FrequencyRefiner turns a peak bin (the strongest) of a ring's unwindowed spectrum
// into a frequency finer than one bin (8000 / 4096 = 1.95 Hz at the
// program's sizes, 82 cents at 41 Hz).
//
// It takes the ring in time order (oldest sample first), removes its mean
// and applies a Tukey window (a flat top with short cosine tapers). The
// windowed transform and its slope at the peak bin's centre give a first
// offset through a table of the window's own response; Newton steps on the
// transform, evaluated directly at that frequency, then find the top of the
// peak. The
// tone's negative-frequency image is modelled and subtracted on the way, so
// that low notes are not pulled toward 0 Hz. The window is the measured
// compromise between noise (1.09 times the Cramer-Rao bound, where Hann gives
// 1.53) and the pull of the other partials (docs/accuracy.md).
//
// Guarantees: peak 0 gives 0 Hz; the result lies within [peak - 1, peak + 1]
// bins; where the refinement cannot be computed (silence, a flat or
// non-finite neighbourhood) the result is the peak bin's centre; the result
// is always finite.
//
// Ownership: the tables and the scratch buffer are allocated once in the
// constructor. Threading: one caller at a time (the user-interface thread).
class FrequencyRefiner
{
public:
    // points: ring and transform length, >= 8. sampleRate: Hz, > 0.
    FrequencyRefiner(int points, double sampleRate);

    // ring: `points` samples in storage order with the oldest at `oldest`,
    // oldest in [0, points). peak: the bin of the tone to refine (the
    // strongest, or a weaker partial standing clear as a local maximum), in
    // [0, points / 2).
    // Returns Hz.
    double getFrequency(const short* ring, int oldest, int peak);

    // Share of the window spent in its two cosine tapers.
    static constexpr double kTaperShare = 0.15;
    // Newton steps at most; each costs one pass over the ring.
    static constexpr int kMaxSteps = 4;

private:
    struct Phasor {
        double re, im;
    };
    // A transform and its derivative with respect to w.
    struct Transform {
        Phasor value, slope;
    };
    // sum signal[n] e^{-i w t}, t = n - (points - 1) / 2, and its derivative;
    // `timed` holds t signal[n].
    Transform evaluate(const std::vector<double>& signal, const std::vector<double>& timed,
                       double w) const;
    // The window's own (real) transform, |bins| in [0, kStartReach].
    double getWindowResponse(double bins) const;
    // The offset in bins of a pure tone whose bin centre reads `ratio`.
    double getStartOffset(double ratio) const;

    int points;
    double sampleRate;
    std::vector<double> window;
    std::vector<double> windowTimed;   // t w[n]
    double lobeCurvature = 0;          // sum w t^2 / sum w: the peak's curvature, per unit power
    std::vector<double> windowed;      // the ring in time order, less its mean, windowed
    std::vector<double> windowedTimed; // t windowed[n]
    // The window's transform W on a grid of offsets in bins, and -W'/W there:
    // what Re(conj(X) X') / |X|^2 reads for a pure tone at that offset.
    std::vector<double> response;
    std::vector<double> startRatio;
};
