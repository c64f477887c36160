// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <fftw3.h>

// FFTHandler turns N signed 16-bit samples into the magnitudes of the first
// N/2 bins of their complex forward transform, each divided by N.
//
// Bin k stands for k * rate / N Hz; the analyser does not know the rate.
// No window is applied and the mean is kept, so bin 0 holds |mean|.
//
// Ownership: `in`, `out` (fftw_malloc) and `magnitudes` are allocated once in
// the constructor and never released. computeFFT() returns `magnitudes`: the
// pointer stays valid for the instance's life and the next call overwrites it.
//
// Threading: user-interface thread only. Every call plans afresh with
// FFTW_ESTIMATE (which leaves `in` intact) and destroys the plan before it
// returns.
class FFTHandler
{
public:
    explicit FFTHandler(int points);

    // samples: getPoints() values. Returns getPoints()/2 magnitudes; for
    // N < 2 the array is returned untouched.
    double* computeFFT(short* samples);
    void populate(short* samples);
    int getPoints();
    // Kept for the window's "&64" action: the transform length never changes.
    void changeFFTPoints(int);

private:
    int points;
    double* magnitudes;
    fftw_plan plan;
    fftw_complex* in;
    fftw_complex* out;
};
