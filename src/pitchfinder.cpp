// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "pitchfinder.h"

#include "dspmanager.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {
// Bins on each side of the strongest one, past its own lobe, whose median is
// the floor it must stand above: wide enough to reach past a low note's
// neighbouring partials. The lobe left out is kLobeBins or kLobeShare of the
// peak's frequency, so that a high partial's vibrato does not raise it.
constexpr int kFloorReach = 48;
// Bins on each side of a peak that its own main lobe fills.
constexpr int kLobeBins = 2;
// A partial other than the strongest counts when it is a local maximum this
// many times the roughness around the strongest: the lower quartile of the
// steps between neighbouring bins, 0.29 of white noise's Rayleigh scale, so
// that one noise bin in 40000 reaches it. The leakage of stronger partials
// is smooth: it hardly adds to the roughness, and makes no local maximum of
// its own.
constexpr double kPartialProminence = 16.0;
// It must also stand this many times above its shoulders, the bins past its
// own lobe up to kShoulderLobes lobes (at most a third of a harmonic
// spacing) away: a ripple on a stronger partial's skirt, or one crest of a
// broad rough hump, does not, and a partial farther off is not in the way.
// Its lobe spans kLobeBins + 1, or kLobeShare of its frequency where vibrato
// smears it.
constexpr double kShoulderContrast = 1.2;
constexpr int kShoulderLobes = 3;
constexpr double kLobeShare = 0.02;
// Where a partial is sought: within this share of its expected frequency
// (a quarter of a semitone) or kMinReachBins, whichever is wider, in whole
// bins inside that reach (a wider window lets a low note's own fundamental
// pass for the one of a lower, wrong harmonic number).
constexpr double kReachShare = 0.015;
constexpr double kMinReachBins = 1.5;
// A fundamental this strong (relative to the strongest partial) is taken on
// its own evidence.
constexpr double kStrongFundamental = 0.3;
// A weaker one, down to kWeakFundamental, needs kHarmonicShare of the
// partials around the strongest that are not its multiples, each at least
// kWeakFundamental too.
constexpr double kWeakFundamental = 0.02;
constexpr double kHarmonicShare = 0.6;

using std::size_t;
} // namespace

PitchFinder::PitchFinder(int points, double sampleRate)
    : points(points), bins(points / 2), binWidth(sampleRate / points), refiner(points, sampleRate)
{
    around.reserve(size_t(2 * kFloorReach));
    steps.reserve(size_t(2 * kFloorReach));
}

PitchFinder::Floor PitchFinder::getFloorAround(const double* magnitudes, int peak)
{
    around.clear();
    steps.clear();
    const int lobe = std::max(kLobeBins, int(kLobeShare * peak));
    const int first = std::max(1, peak - lobe - kFloorReach);
    const int last = std::min(bins - 1, peak + lobe + kFloorReach);
    for (int k = first; k <= last; ++k) {
        if (std::abs(k - peak) <= lobe)
            continue;
        around.push_back(magnitudes[k]);
        if (k < last && std::abs(k + 1 - peak) > lobe)
            steps.push_back(std::fabs(magnitudes[k + 1] - magnitudes[k]));
    }
    if (around.empty() || steps.empty())
        return {0.0, 0.0};
    const auto middle = around.begin() + std::ptrdiff_t(around.size() / 2);
    std::nth_element(around.begin(), middle, around.end());
    const auto step = steps.begin() + std::ptrdiff_t(steps.size() / 4);
    std::nth_element(steps.begin(), step, steps.end());
    return {*middle, *step};
}

double PitchFinder::getRoughnessAround(const double* magnitudes, int peak)
{
    steps.clear();
    const int first = std::max(1, peak - kFloorReach / 2);
    const int last = std::min(bins - 1, peak + kFloorReach / 2);
    for (int k = first; k < last; ++k)
        if (std::abs(k - peak) > kLobeBins && std::abs(k + 1 - peak) > kLobeBins)
            steps.push_back(std::fabs(magnitudes[k + 1] - magnitudes[k]));
    if (steps.empty())
        return 0.0;
    const auto step = steps.begin() + std::ptrdiff_t(steps.size() / 4);
    std::nth_element(steps.begin(), step, steps.end());
    return *step;
}

int PitchFinder::findPeakNear(const double* magnitudes, double bin, double reach, Least least,
                              int valleyReach)
{
    const int first = std::max(valleyReach + 1, int(std::ceil(bin - reach)));
    const int last = std::min(bins - 1 - valleyReach, int(std::floor(bin + reach)));
    if (first > last)
        return -1;
    int best = first;
    for (int k = first + 1; k <= last; ++k)
        if (magnitudes[k] > magnitudes[best])
            best = k;
    const double top = magnitudes[best];
    if (top < magnitudes[best - 1] || top < magnitudes[best + 1] || top < least.level)
        return -1;
    // Below the noise threshold taken around the strongest partial, where a
    // voice's vibrato may roughen the spectrum, it may still stand clear of
    // the noise around itself.
    if (top < least.noise && top < kPartialProminence * getRoughnessAround(magnitudes, best))
        return -1;
    // A partial stands above its shoulders, the bins past its own lobe;
    // a ripple on the skirt of a stronger partial, or one crest of a broad
    // rough hump, does not.
    const int lobe = std::max(kLobeBins + 1, int(kLobeShare * best));
    double shoulder = 0;
    const int shoulderReach = std::min(valleyReach, kShoulderLobes * lobe);
    for (int k = lobe + 1; k <= shoulderReach; ++k)
        shoulder = std::max({shoulder, magnitudes[best - k], magnitudes[best + k]});
    return top >= kShoulderContrast * shoulder ? best : -1;
}

double PitchFinder::getPeakPosition(const double* magnitudes, int peak)
{
    // For a tone between bins k and k + 1 of an unwindowed transform the
    // magnitudes fall as |sinc|: |X(k + 1)| / (|X(k)| + |X(k + 1)|) is its
    // offset from k.
    const double side = std::max(magnitudes[peak - 1], magnitudes[peak + 1]);
    const double offset = side / (magnitudes[peak] + side);
    return magnitudes[peak + 1] >= magnitudes[peak - 1] ? peak + offset : peak - offset;
}

int PitchFinder::getHarmonicNumber(const double* magnitudes, double bin, double strongest,
                                   double roughness)
{
    const Least least{kWeakFundamental * strongest, kPartialProminence * roughness};
    for (int d = kMaxFarHarmonic; d >= 2; --d) {
        const double fundamental = bin / d;
        if (fundamental * binWidth < kLowestFundamental)
            continue;
        const auto reachAt = [](double b) { return std::max(kMinReachBins, kReachShare * b); };
        const int valleyReach = std::max(kLobeBins + 1, int(fundamental / 3));
        const int root =
            findPeakNear(magnitudes, fundamental, reachAt(fundamental), least, valleyReach);
        if (root < 0)
            continue;
        const bool strong = magnitudes[root] >= kStrongFundamental * strongest;
        if (d <= kMaxHarmonic && strong)
            return d;
        // Past kMaxHarmonic the candidates of neighbouring d lie closer
        // together than a partial's reach: only a strong fundamental counts,
        // it must sit nearer to this candidate than to the next ones, and
        // the harmonic series must join it to the strongest partial.
        if (d > kMaxHarmonic &&
            !(strong && std::lround(bin / getPeakPosition(magnitudes, root)) == d))
            continue;
        int sought = 0, found = 0;
        for (int k = 2; k < 2 * d; ++k) {
            if (k % d == 0)
                continue;
            const double at = k * fundamental;
            if (at + kMinReachBins + valleyReach >= bins - 1)
                break;
            ++sought;
            if (findPeakNear(magnitudes, at, reachAt(at), least, valleyReach) >= 0)
                ++found;
        }
        if (sought > 0 && found >= kHarmonicShare * sought)
            return d;
    }
    return 1;
}

double PitchFinder::getFrequency(const double* magnitudes, const short* ring, int oldest)
{
    // Bin 0 holds the ring's mean: an offset, never a tone.
    const int peak = 1 + DSPManager::getMaxima(const_cast<double*>(magnitudes + 1), points - 2);
    const double strongest = magnitudes[peak];
    const Floor floor = getFloorAround(magnitudes, peak);
    if (!(strongest > kToneProminence * floor.median))
        return 0.0;
    // The bin's centre is 1.95 Hz coarse; refine it to a fraction of a bin.
    const double frequency = refiner.getFrequency(ring, oldest, peak);
    return frequency /
           getHarmonicNumber(magnitudes, frequency / binWidth, strongest, floor.roughness);
}
