// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

// DSPManager holds the strongest-bin search and four window tables.
//
// getMaxima() needs no instance. The tables belong to an instance built for
// one window length L: for i in [0, L), D = L - 1,
//   Hamming          0.53836 - 0.46164 cos(a i / D)
//   Hann             0.5 (1 - cos(a i / D))
//   Blackman         0.42 - 0.5 cos(a i / D) + 0.08 cos(2a i / D)
//   Blackman-Harris  0.35875 - 0.48829 cos(a i / D) + 0.14128 cos(2a i / D)
//                    - 0.01168 cos(3a i / D)
// with a = kTwoPi = 6.28318, a truncated 2 pi, so the tables do not close
// exactly on 0 (or their minimum) at i = L - 1. A table of length 1 is {1.0}.
//
// Ownership: the tables are allocated in the constructor and never released.
// Threading: no shared state; call from any one thread.
class DSPManager
{
public:
    enum WindowType : short { Hamming = 0, Hann = 1, Blackman = 2, BlackmanHarris = 3 };

    static constexpr double kTwoPi = 6.28318;
    static constexpr double kFourPi = 2 * kTwoPi;
    static constexpr double kSixPi = 3 * kTwoPi;

    // Index of the largest |values[i]| for i in [0, count / 2); ties go to the
    // lowest index, NaN never wins, and count < 2 returns 0 without reading.
    static short getMaxima(double* values, int count);

    explicit DSPManager(long size);

    void generateHammingWindow();
    void generateHannWindow();
    void generateBlackmanWindow();
    void generateBlackmanHarrisWindow();

    // Multiplies `size` samples in place by the table of `type` (a
    // WindowType), truncating toward zero. An unknown type leaves them alone.
    void applyWindow(short* samples, short type);

    // The table of `type`, `size` values; nullptr for an unknown type.
    const double* getWindow(short type) const;

private:
    double* hamming;
    double* hann;
    double* blackman;
    double* blackmanHarris;
    long size;
};
