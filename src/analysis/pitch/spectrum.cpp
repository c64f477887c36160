// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/pitch/spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pitch {
namespace {
// Bins on each side of the strongest one, past its own lobe, whose median is
// the floor it must stand above: wide enough to reach past a low note's
// neighbouring partials. The lobe left out is kLobeBins or kLobeShare of the
// peak's frequency, so that a high partial's vibrato does not raise it.
constexpr int kFloorReach = 48;
// The fewest bins below the peak whose median may stand for the floor.
constexpr int kMinSideBins = 8;
// A partial must also stand this many times above its shoulders, the bins
// past its own lobe up to kShoulderLobes lobes (at most a third of a harmonic
// spacing) away: a ripple on a stronger partial's skirt, or one crest of a
// broad rough hump, does not, and a partial farther off is not in the way.
// Its lobe spans kLobeBins + 1, or kLobeShare of its frequency where vibrato
// smears it. (The roughness it must stand kPartialProminence times above is
// the lower quartile of the steps between neighbouring bins, 0.29 of white
// noise's Rayleigh scale, so that one noise bin in 40000 reaches it; the
// leakage of stronger partials is smooth and makes no local maximum.)
constexpr double kShoulderContrast = 1.2;
constexpr int kShoulderLobes = 3;
constexpr double kLobeShare = 0.02;
// Where a partial is sought: within this share of its expected frequency
// (a quarter of a semitone) or kMinReachBins, whichever is wider, in whole
// bins inside that reach (a wider window lets a low note's own fundamental
// pass for the one of a lower, wrong harmonic number).
constexpr double kReachShare = 0.015;
constexpr double kMinReachBins = 1.5;

using std::size_t;
} // namespace

Spectrum::Spectrum(int points, double sampleRate)
    : size(points), count(points / 2), width(sampleRate / points)
{
    around.reserve(size_t(2 * kFloorReach));
    steps.reserve(size_t(2 * kFloorReach));
    roughnessAt.assign(size_t(count), 0.0);
    roughnessRing.assign(size_t(count), 0);
}

void Spectrum::setRing(const double* magnitudes)
{
    m = magnitudes;
    ++ring;
}

int Spectrum::lowestBin() const
{
    return int(std::ceil(kLowestFundamental / width));
}

Spectrum::Floor Spectrum::floorAround(int peak)
{
    around.clear();
    steps.clear();
    const int lobe = std::max(kLobeBins, int(kLobeShare * peak));
    const int first = std::max(1, peak - lobe - kFloorReach);
    const int last = std::min(count - 1, peak + lobe + kFloorReach);
    for (int k = first; k <= last; ++k) {
        if (std::abs(k - peak) <= lobe)
            continue;
        around.push_back(m[k]);
        if (k < last && std::abs(k + 1 - peak) > lobe)
            steps.push_back(std::fabs(m[k + 1] - m[k]));
    }
    if (around.empty() || steps.empty())
        return {0.0, 0.0};
    // The bins below the peak come first. Where they reach down to the
    // bottom of the spectrum (a peak under some 100 Hz) and alone stand
    // higher, the peak sits on the skirt of a rumble that rises toward 0 Hz:
    // their median is the floor.
    const std::ptrdiff_t below = std::max(0, peak - lobe - first);
    double lower = 0;
    if (first == 1 && below >= kMinSideBins) {
        const auto lowerMiddle = around.begin() + below / 2;
        std::nth_element(around.begin(), lowerMiddle, around.begin() + below);
        lower = *lowerMiddle;
    }
    const auto middle = around.begin() + std::ptrdiff_t(around.size() / 2);
    std::nth_element(around.begin(), middle, around.end());
    const auto step = steps.begin() + std::ptrdiff_t(steps.size() / 4);
    std::nth_element(steps.begin(), step, steps.end());
    return {std::max(*middle, lower), *step};
}

double Spectrum::roughnessAround(int peak)
{
    steps.clear();
    const int first = std::max(1, peak - kFloorReach / 2);
    const int last = std::min(count - 1, peak + kFloorReach / 2);
    for (int k = first; k < last; ++k)
        if (std::abs(k - peak) > kLobeBins && std::abs(k + 1 - peak) > kLobeBins)
            steps.push_back(std::fabs(m[k + 1] - m[k]));
    if (steps.empty())
        return 0.0;
    const auto step = steps.begin() + std::ptrdiff_t(steps.size() / 4);
    std::nth_element(steps.begin(), step, steps.end());
    return *step;
}

int Spectrum::findPeakNear(double bin, double reach, Least least, int valleyReach)
{
    const int first = std::max(valleyReach + 1, int(std::ceil(bin - reach)));
    const int last = std::min(count - 2, int(std::floor(bin + reach)));
    if (first > last)
        return -1;
    int best = first;
    for (int k = first + 1; k <= last; ++k)
        if (m[k] > m[best])
            best = k;
    const double top = m[best];
    if (top < m[best - 1] || top < m[best + 1] || top < least.level)
        return -1;
    // Below the noise threshold taken around the strongest partial, where a
    // voice's vibrato may roughen the spectrum, it may still stand clear of
    // the noise around itself.
    if (top < least.noise) {
        // Asked again and again of the same bins by the candidate series:
        // kept for the ring being read.
        double& roughness = roughnessAt[size_t(best)];
        if (roughnessRing[size_t(best)] != ring) {
            roughness = roughnessAround(best);
            roughnessRing[size_t(best)] = ring;
        }
        if (top < kPartialProminence * roughness)
            return -1;
    }
    // A partial stands above its shoulders, the bins past its own lobe;
    // a ripple on the skirt of a stronger partial, or one crest of a broad
    // rough hump, does not.
    const int lobe = std::max(kLobeBins + 1, int(kLobeShare * best));
    double shoulder = 0;
    const int shoulders = std::min(valleyReach, kShoulderLobes * lobe);
    // Near the top of the spectrum the shoulders above are cut short.
    for (int k = lobe + 1; k <= shoulders; ++k)
        shoulder = std::max({shoulder, m[best - k], best + k < count ? m[best + k] : 0.0});
    return top >= kShoulderContrast * shoulder ? best : -1;
}

double Spectrum::position(int peak) const
{
    // For a tone between bins k and k + 1 of an unwindowed transform the
    // magnitudes fall as |sinc|: |X(k + 1)| / (|X(k)| + |X(k + 1)|) is its
    // offset from k. An edge bin (the top one, a tone near half the rate)
    // has no neighbour on one side to tell it by, and is taken as it lies.
    if (peak < 1 || peak >= count - 1)
        return peak;
    const double side = std::max(m[peak - 1], m[peak + 1]);
    const double offset = side / (m[peak] + side);
    return m[peak + 1] >= m[peak - 1] ? peak + offset : peak - offset;
}

double Spectrum::amplitude(int peak) const
{
    // An unwindowed tone `offset` bins from a bin's centre leaves
    // |sinc(offset)| of its amplitude there.
    const double offset = std::fabs(position(peak) - peak);
    return offset > 0 ? m[peak] * kPi * offset / std::sin(kPi * offset) : m[peak];
}

double Spectrum::periodDifference(double lag) const
{
    // sum (x[t] - x[t + lag])^2 / sum (x[t]^2 + x[t + lag]^2) over the ring
    // taken round, x less its mean: 1 - r(lag) / r(0), with the
    // autocorrelation r(lag) = sum |X_k|^2 cos(2 pi k lag / points) from the
    // ring's own spectrum, exact at any fractional lag. The cosines are
    // turned on from bin to bin.
    const double w = 2 * kPi * lag / size;
    const double stepRe = std::cos(w), stepIm = std::sin(w);
    double re = stepRe, im = stepIm, power = 0, correlation = 0;
    for (int k = 1; k < count; ++k) {
        const double p = m[k] * m[k];
        power += p;
        correlation += p * re;
        const double next = re * stepRe - im * stepIm;
        im = re * stepIm + im * stepRe;
        re = next;
    }
    return power > 0 ? 1 - correlation / power : 1.0;
}

double Spectrum::reachAt(double bin)
{
    return std::max(kMinReachBins, kReachShare * bin);
}

int Spectrum::valleyReachAt(double bin)
{
    return std::max(kLobeBins + 1, int(bin / 3));
}

int Spectrum::shoulderReach(double root, double bin)
{
    const int lobe = std::max(kLobeBins + 1, int(kLobeShare * bin));
    return std::min(valleyReachAt(root), kShoulderLobes * lobe);
}

} // namespace pitch
