// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "frequencyrefiner.h"

// PitchFinder turns a ring and its magnitude spectrum into the frequency the
// window shows: the strongest bin, refined to a fraction of a bin.
//
// Ownership: the refiner and its buffers are allocated once in the
// constructor. Threading: one caller at a time (the user-interface thread).
class PitchFinder
{
public:
    // points: ring and transform length, >= 8. sampleRate: Hz, > 0.
    PitchFinder(int points, double sampleRate);

    // magnitudes: the points / 2 magnitudes of the ring's unwindowed
    // transform. ring: `points` samples in storage order with the oldest at
    // `oldest`, oldest in [0, points). Returns Hz, finite and >= 0.
    double getFrequency(const double* magnitudes, const short* ring, int oldest);

private:
    int points;
    FrequencyRefiner refiner;
};
