// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/pitch/cluster.h"

#include "analysis/pitch/swungpartial.h"

#include <cmath>

namespace pitch::cluster {
namespace {
// With no fundamental to be seen, a partial stands for the cluster's octave
// at this share of the strongest.
constexpr double kSeriesPartial = 0.1;
// The partials compared: 2 .. kClusterLast.
constexpr int kClusterLast = 6;

// How many of the partials 2 .. kClusterLast of a fundamental at bin
// `fundamental` stand where it puts them.
int countPartials(Spectrum& spectrum, double fundamental, Least least, int valleyReach)
{
    int found = 0;
    for (int k = 2; k <= kClusterLast; ++k) {
        const double at = k * fundamental;
        if (at + Spectrum::reachAt(0) + valleyReach >= spectrum.bins() - 1)
            break;
        if (spectrum.findPeakNear(at, Spectrum::reachAt(at), least, valleyReach) >= 0)
            ++found;
    }
    return found;
}
} // namespace

double read(Spectrum& spectrum, FrequencyRefiner& refiner, const short* ring, int oldest, int peak,
            double partial, double strongest, Least least)
{
    const double bin = partial / spectrum.binWidth();
    const double octave = 2 * bin;
    const double wide = (swung::kClusterSpan - 1) * octave;
    if (peak + 1 >= spectrum.bins() || octave + wide >= spectrum.bins() - 1)
        return 0;
    const int valleyReach = Spectrum::valleyReachAt(bin);
    const int second = spectrum.findPeakNear(octave, wide,
                                             Least{kSeriesPartial * strongest, least.noise},
                                             valleyReach);
    if (second < 0)
        return 0;
    // Where the octave stands, the strongest partial's series is the
    // fundamental's: nothing to compare.
    const double fundamental = 0.5 * spectrum.position(second);
    if (std::fabs(2 * fundamental - octave) <= Spectrum::reachAt(octave))
        return 0;
    const int forOctave = countPartials(spectrum, fundamental, least, valleyReach);
    const int forPartial = countPartials(spectrum, bin, least, valleyReach);
    return forOctave > forPartial ? 0.5 * refiner.getFrequency(ring, oldest, second) : 0;
}

} // namespace pitch::cluster
