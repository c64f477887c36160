// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "pitchfinder.h"

#include "dspmanager.h"

PitchFinder::PitchFinder(int points, double sampleRate)
    : points(points), refiner(points, sampleRate)
{}

double PitchFinder::getFrequency(const double* magnitudes, const short* ring, int oldest)
{
    const short peak = DSPManager::getMaxima(const_cast<double*>(magnitudes), points);
    // The bin's centre is 1.95 Hz coarse; refine it to a fraction of a bin.
    return refiner.getFrequency(ring, oldest, peak);
}
