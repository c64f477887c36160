// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/ffthandler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {
// Copies real samples into a complex buffer, transforms them with a plan built and destroyed
// within the call, and leaves scaled magnitudes in an array that later calls reuse.
fftw_complex* allocateComplex(int count)
{
    // The floor of 1 keeps a negative count from turning into a huge size_t.
    return static_cast<fftw_complex*>(
        fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(std::max(count, 1))));
}
} // namespace

FFTHandler::FFTHandler(int points)
    : points(points), magnitudes(new double[std::max(points / 2, 0)]()), plan(nullptr),
      in(allocateComplex(points)), out(allocateComplex(points))
{}

double* FFTHandler::computeFFT(short* samples)
{
    populate(samples);
    // FFTW cannot plan an empty transform.
    if (points < 1)
        return magnitudes;

    plan = fftw_plan_dft_1d(points, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    plan = nullptr;

    if (points < 2)
        return magnitudes;
    for (int k = 0; k < points / 2; ++k) {
        const double re = out[k][0];
        const double im = out[k][1];
        // Real input splits a sine between bins k and N - k, and only the lower is read: amplitude
        // 1000 centred on bin k gives 500.
        magnitudes[k] = std::sqrt(re * re + im * im) / points;
    }
    return magnitudes;
}

void FFTHandler::populate(short* samples)
{
    for (int i = 0; i < points; ++i) {
        in[i][0] = samples[i];
        in[i][1] = 0.0;
    }
}

int FFTHandler::getPoints()
{
    return points;
}

void FFTHandler::changeFFTPoints(int) {}
