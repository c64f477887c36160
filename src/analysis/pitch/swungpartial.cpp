// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/pitch/swungpartial.h"

#include "analysis/pitch/harmonicsum.h"

#include <algorithm>
#include <cmath>

namespace pitch::swung {
namespace {
// The strongest partial is one clear tone when its two largest bins put it
// within kClearBins of its refined frequency (a steady tone's lie within a
// few hundredths of a bin) and no other peak within kClusterSpan of it
// reaches kRivalShare of it.
constexpr double kClearBins = 0.1;
constexpr double kRivalShare = 0.3;
// A ring repeats after a lag when the squared difference from itself there
// is under this share of its energy (YIN's own threshold): a swung violin's
// period leaves 0.05, a partial's period under the others 0.2 or more.
constexpr double kRepeatDifference = HarmonicSum::kRepeatDifference;
// Harmonic numbers tried for a swung partial: those tried for any.
constexpr int kMaxHarmonic = HarmonicSum::kMaxHarmonic;
} // namespace

bool isClearTone(const Spectrum& spectrum, int peak, double bin)
{
    if (std::fabs(spectrum.position(peak) - bin) > kClearBins)
        return false;
    // Its lobe alone falls away from it on both sides: a local maximum two
    // bins off or more is another component.
    const int first = std::max(1, int(std::ceil(bin / kClusterSpan)));
    const int last = std::min(spectrum.bins() - 2, int(std::floor(bin * kClusterSpan)));
    for (int k = first; k <= last; ++k)
        if (std::abs(k - peak) >= 2 && spectrum[k] >= kRivalShare * spectrum[peak] &&
            spectrum[k] >= spectrum[k - 1] && spectrum[k] >= spectrum[k + 1])
            return false;
    return true;
}

std::optional<double> read(const Spectrum& spectrum, int peak, double partial)
{
    // A vibrato spreads a partial over sidebands at the vibrato's rate on
    // both sides of its mean, the strongest of them near a turn of the
    // swing: rivals within kClusterSpan above it and below. The power
    // centroid of the bins there that reach kRivalShare of its top is the
    // mean frequency over the ring, which follows the note.
    const double binWidth = spectrum.binWidth();
    const double bin = partial / binWidth, least = kRivalShare * spectrum[peak];
    const int first = std::max(1, int(std::ceil(bin / kClusterSpan)));
    const int last = std::min(spectrum.bins() - 2, int(std::floor(bin * kClusterSpan)));
    int below = 0, above = 0;
    double power = 0, moment = 0;
    for (int k = first; k <= last; ++k) {
        if (spectrum[k] < least)
            continue;
        if (std::abs(k - peak) >= 2 && spectrum[k] >= spectrum[k - 1] &&
            spectrum[k] >= spectrum[k + 1])
            ++(k < peak ? below : above);
        power += spectrum[k] * spectrum[k];
        moment += spectrum[k] * spectrum[k] * k;
    }
    if (below == 0 || above == 0)
        return std::nullopt;
    const double swungHz = moment / power * binWidth;
    // Swung partials smear into sidebands that stand as no peaks: the
    // harmonic number is told by the ring itself, as the first lag of d
    // periods of the swung partial that repeats it (a partial's own period,
    // when it is not the fundamental's, leaves the other partials out of
    // step). None: the partial is the note.
    for (int d = 1; d <= kMaxHarmonic && swungHz / d >= Spectrum::kLowestFundamental; ++d)
        if (spectrum.periodDifference(d * binWidth * spectrum.points() / swungHz) <
            kRepeatDifference)
            return swungHz / d;
    return swungHz;
}

} // namespace pitch::swung
