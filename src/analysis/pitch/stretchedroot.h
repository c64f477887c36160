// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "analysis/frequencyrefiner.h"
#include "analysis/pitch/spectrum.h"

#include <optional>

namespace pitch {

// The stretched root: a stiff string's partials run sharp, the k-th at
// k f0 sqrt(1 + B k^2) (the fundamental itself at f0 sqrt(1 + B)), and its
// fundamental lies below the strongest partial divided by its number, a
// peak of its own, read at its own refined frequency.
namespace stretched {
// A low piano string's B is some 1e-4 to 3e-4: its 13th partial near 13.3
// times the fundamental, its 40th a semitone and a half sharp. A series
// follows B from the partials it finds, up to this.
constexpr double kMaxStretch = 6e-4;
// A root this close (bins) to the strongest partial divided by its number
// is that candidate's own, not a stretched string's.
constexpr double kStretchedBins = 0.05;
// The rule's entry point: the own refined frequency (Hz) of a series' first
// partial, peak `rootBin` (-1 for none), when it lies below `nominal` (the
// strongest partial divided by its number, in bins; `partialBin` the
// strongest partial's) as a stiff string's does, no lower than the stiffest
// string followed puts it; else none.
std::optional<double> read(const Spectrum& spectrum, FrequencyRefiner& refiner, const short* ring,
                           int oldest, int rootBin, double nominal, double partialBin);
} // namespace stretched

} // namespace pitch
