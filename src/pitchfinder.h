// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "frequencyrefiner.h"

#include <vector>

// PitchFinder turns a ring and its magnitude spectrum into the frequency the
// window shows: the fundamental of the tone the ring holds, or 0 Hz when it
// holds no tone.
//
// 1. The strongest bin above bin 0 (bin 0 is the ring's mean, never a tone)
//    is refined to a fraction of a bin by FrequencyRefiner, which removes
//    the mean itself.
// 2. Tone gate: that bin must stand kToneProminence times above the median
//    of the spectrum around it, its own lobe left out. Silence, dither and
//    white noise do not, at any level; a clean tone does, however quiet.
// 3. Fundamental check: when the strongest partial is the d-th harmonic of
//    a weaker fundamental, the reading is the refined partial divided by d
//    (d from kMaxFarHarmonic down to 2; the first accepted wins). d is
//    accepted when the spectrum holds a clear peak at the fundamental that
//    is either 0.3 of the strongest partial or more, or down to 0.02 of it
//    with most of the partials 2 .. 2d - 1 that are not multiples of d
//    there too: the evidence that a fundamental's harmonic series, not the
//    strongest partial's own, fills the spectrum. A tone whose fundamental
//    is its strongest partial has no such peaks and reads as step 1 left
//    it, to the last bit. Past kMaxHarmonic the candidates of neighbouring
//    d lie within one reach of each other: such a d needs a fundamental of
//    0.3 or more whose own position, divided into the strongest partial's,
//    rounds to d, and the partials' evidence as well.
//
// Ownership: the refiner and the scratch buffers are allocated once in the
// constructor. Threading: one caller at a time (the user-interface thread).
class PitchFinder
{
public:
    // points: ring and transform length, >= 8. sampleRate: Hz, > 0.
    PitchFinder(int points, double sampleRate);

    // magnitudes: the points / 2 magnitudes of the ring's unwindowed
    // transform. ring: `points` samples in storage order with the oldest at
    // `oldest`, oldest in [0, points). Returns the fundamental in Hz, finite
    // and > 0, or exactly 0 when the ring holds no tone (nothing to show).
    double getFrequency(const double* magnitudes, const short* ring, int oldest);

    // How far the strongest bin must stand above the median magnitude of
    // the bins around it. White noise's strongest bin stands 3.4 times
    // above it in a typical ring, 5.9 at most in 20000; a clean tone at
    // -70 dBFS 96 times, one at 3 dB SNR 43 times.
    static constexpr double kToneProminence = 8.0;
    // Harmonic numbers tried for the strongest partial, 2 .. kMaxHarmonic,
    // and on to kMaxFarHarmonic for a fundamental that is strong itself (a
    // low piano string late in its note, whose 23rd partial is strongest).
    static constexpr int kMaxHarmonic = 12;
    static constexpr int kMaxFarHarmonic = 24;
    // No fundamental below this is sought (Hz): A0 is 27.5 Hz.
    static constexpr double kLowestFundamental = 25.0;

private:
    // What a partial must reach: `level` in any case, and `noise` or the
    // noise threshold around itself, whichever is lower.
    struct Least {
        double level, noise;
    };
    // The strongest bin within `reach` bins of `bin` if it is a local
    // maximum that reaches `least` and stands above its shoulders, looked
    // for up to `valleyReach` bins away; else -1.
    int findPeakNear(const double* magnitudes, double bin, double reach, Least least,
                     int valleyReach);
    // The harmonic number of the strongest partial, at `bin` (fractional)
    // with magnitude `strongest` and the roughness of the spectrum around
    // it; 1 when it is the fundamental.
    int getHarmonicNumber(const double* magnitudes, double bin, double strongest, double roughness);
    // Where, in fractional bins, the tone lies whose local maximum is bin
    // `peak`, peak in [1, bins - 1).
    double getPeakPosition(const double* magnitudes, int peak);
    // The lower quartile of the steps between neighbouring bins near `peak`.
    double getRoughnessAround(const double* magnitudes, int peak);
    // The median magnitude and the roughness (getRoughnessAround's measure,
    // twice as wide) around the strongest bin, its own lobe left out.
    struct Floor {
        double median, roughness;
    };
    Floor getFloorAround(const double* magnitudes, int peak);

    int points;
    int bins;
    double binWidth;
    FrequencyRefiner refiner;
    std::vector<double> around;
    std::vector<double> steps;
};
