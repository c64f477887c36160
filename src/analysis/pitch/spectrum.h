// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <vector>

namespace pitch {

constexpr double kPi = 3.14159265358979323846;

// What a partial must reach: `level` in any case, and `noise` or the noise
// threshold around itself, whichever is lower.
struct Least {
    double level, noise;
};

// The magnitude spectrum of one ring as the rules read it: its peaks, where
// they lie between bins, how much of a tone each holds, the floor and the
// roughness around them, and how the ring repeats. One instance per finder;
// setRing() before each ring (it forgets what was kept of the last).
// Ownership: the magnitudes stay the caller's and must outlive the ring's
// reading; the scratch buffers are allocated once in the constructor.
// Threading: one caller at a time.
class Spectrum
{
public:
    // points: ring and transform length; sampleRate: Hz.
    Spectrum(int points, double sampleRate);

    // magnitudes: the points / 2 magnitudes of the ring's unwindowed transform.
    void setRing(const double* magnitudes);

    double operator[](int k) const { return m[k]; }
    int points() const { return size; }
    int bins() const { return count; }
    double binWidth() const { return width; }
    // The first bin at or above the lowest fundamental sought.
    int lowestBin() const;

    // The strongest bin within `reach` bins of `bin` if it is a local
    // maximum that reaches `least` and stands above its shoulders, looked
    // for up to `valleyReach` bins away; else -1.
    int findPeakNear(double bin, double reach, Least least, int valleyReach);
    // Where, in fractional bins, the tone lies whose local maximum is bin
    // `peak`, peak in [0, bins); an edge bin is its own position.
    double position(int peak) const;
    // The magnitude a tone whose local maximum is bin `peak` would leave on
    // its bin's centre: bin `peak`'s, undone of its offset's loss.
    double amplitude(int peak) const;
    // The lower quartile of the steps between neighbouring bins near `peak`.
    double roughnessAround(int peak);
    // The median magnitude and the roughness (roughnessAround's measure,
    // twice as wide) around the strongest bin, its own lobe left out.
    struct Floor {
        double median, roughness;
    };
    Floor floorAround(int peak);
    // How unlike itself the ring is `lag` samples (> 0, fractional) later,
    // taken round: the squared difference over the energy, in [0, 2], 0 for
    // a sound that repeats exactly. From the ring's magnitudes.
    double periodDifference(double lag) const;

    // Where a partial expected at `bin` is sought: the bins within this.
    static double reachAt(double bin);
    // How far the shoulders of the partials of a fundamental at `bin` are
    // looked at: a third of the harmonic spacing, at least past a lobe.
    static int valleyReachAt(double bin);
    // The shoulders of a partial at `bin` of a series whose root is `root`.
    static int shoulderReach(double root, double bin);

    // Bins on each side of a peak that its own main lobe fills.
    static constexpr int kLobeBins = 2;
    // A partial other than the strongest counts when it is a local maximum
    // this many times the roughness around the strongest.
    static constexpr double kPartialProminence = 16.0;
    // No fundamental below this is sought, and nothing below it is read (Hz).
    static constexpr double kLowestFundamental = 25.0;

private:
    int size;
    int count;
    double width;
    const double* m = nullptr;
    std::vector<double> around;
    std::vector<double> steps;
    // roughnessAround's by bin, taken in the ring being read where
    // roughnessRing holds `ring` (the rings set so far): nothing to clear
    // for a ring the tone gate turns away.
    std::vector<double> roughnessAt;
    std::vector<long> roughnessRing;
    long ring = 0;
};

} // namespace pitch
