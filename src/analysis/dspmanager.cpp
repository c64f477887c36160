// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/dspmanager.h"

#include <algorithm>
#include <cmath>

// Finds the largest magnitude in the first half of an array and, separately, shapes 16-bit samples
// with cosine-sum windows of one fixed length. The constructor fills all four tables through one
// shared helper, so later lookups and in-place windowing only read them. The peak search uses none
// of that state.
short DSPManager::getMaxima(double* values, int count)
{
    const int half = count / 2;
    // Starting below any magnitude, rather than at values[0], lets later numbers win even when the
    // first entry is NaN.
    double best = -1.0;
    int result = 0;
    for (int i = 0; i < half; ++i) {
        const double magnitude = std::fabs(values[i]);
        if (magnitude > best) {
            best = magnitude;
            result = i;
        }
    }
    return static_cast<short>(result);
}

DSPManager::DSPManager(long size)
    : hamming(nullptr), hann(nullptr), blackman(nullptr), blackmanHarris(nullptr), size(size)
{
    generateHammingWindow();
    generateHannWindow();
    generateBlackmanWindow();
    generateBlackmanHarrisWindow();
}

namespace {
// Allocates a table of `size` values with w(i / D) at i, D = size - 1.
template <typename Shape> double* fillTable(long size, Shape w)
{
    // A negative size becomes an empty array, and the fill loop then does not run.
    double* table = new double[std::max(size, 0L)];
    if (size == 1) {
        // D would be 0; a single-sample window passes its sample through.
        table[0] = 1.0;
        return table;
    }
    const double d = double(size - 1);
    // Both ends are included: with size 5, d is 4, so i = 2 is the midpoint, where Hann gives
    // about 1.
    for (long i = 0; i < size; ++i)
        table[i] = w(i, d);
    return table;
}
} // namespace

void DSPManager::generateHammingWindow()
{
    hamming = fillTable(
        size, [](long i, double d) { return 0.53836 - 0.46164 * std::cos(kTwoPi * i / d); });
}

void DSPManager::generateHannWindow()
{
    hann = fillTable(size, [](long i, double d) { return 0.5 * (1 - std::cos(kTwoPi * i / d)); });
}

void DSPManager::generateBlackmanWindow()
{
    blackman = fillTable(size, [](long i, double d) {
        return 0.42 - 0.5 * std::cos(kTwoPi * i / d) + 0.08 * std::cos(kFourPi * i / d);
    });
}

void DSPManager::generateBlackmanHarrisWindow()
{
    // The signs alternate so that the terms add up to 1 at the centre and nearly cancel, to
    // 0.00006, at i = 0.
    blackmanHarris = fillTable(size, [](long i, double d) {
        return 0.35875 - 0.48829 * std::cos(kTwoPi * i / d) + 0.14128 * std::cos(kFourPi * i / d) -
               0.01168 * std::cos(kSixPi * i / d);
    });
}

void DSPManager::applyWindow(short* samples, short type)
{
    const double* table = getWindow(type);
    if (!table)
        return;
    // The caller's buffer must hold at least size samples. Weights do not exceed 1, so products
    // stay within short; -3 * 0.5 becomes -1.
    for (long i = 0; i < size; ++i)
        samples[i] = static_cast<short>(static_cast<int>(samples[i] * table[i]));
}

const double* DSPManager::getWindow(short type) const
{
    switch (type) {
    case Hamming:
        return hamming;
    case Hann:
        return hann;
    case Blackman:
        return blackman;
    case BlackmanHarris:
        return blackmanHarris;
    default:
        return nullptr;
    }
}
