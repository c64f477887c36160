// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/pitch/stretchedroot.h"

#include <cmath>

namespace pitch::stretched {

std::optional<double> read(const Spectrum& spectrum, FrequencyRefiner& refiner, const short* ring,
                           int oldest, int rootBin, double nominal, double partialBin)
{
    // A string of stiffness B puts its fundamental f0 sqrt(1 + B) under the
    // d-th partial's share f0 sqrt(1 + B d^2): no farther than kMaxStretch
    // allows. 0.05 bins is 3.5 cents at A0, more than a clean fundamental's
    // peak strays.
    if (rootBin < 0)
        return std::nullopt;
    const int d = int(std::lround(nominal > 0 ? partialBin / nominal : 1));
    const double lowest =
        nominal * std::sqrt((1 + kMaxStretch) / (1 + kMaxStretch * d * d)) - kStretchedBins;
    const double position = spectrum.position(rootBin);
    if (position >= nominal - kStretchedBins || position < lowest)
        return std::nullopt;
    return refiner.getFrequency(ring, oldest, rootBin);
}

} // namespace pitch::stretched
