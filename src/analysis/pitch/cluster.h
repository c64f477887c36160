// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "analysis/frequencyrefiner.h"
#include "analysis/pitch/spectrum.h"

namespace pitch {

// The cluster: a strongest partial that is no clear tone, with components on
// one side (a low pizzicato's two or three where its fundamental lies, each
// strongest in turn), read from its octave when the series above stands
// there.
namespace cluster {
// The rule's entry point: the fundamental (Hz) whose 2nd partial is the
// strongest peak within a semitone and a half of the octave of the strongest
// partial (bin `peak` refined to `partial` Hz, magnitude `strongest`), at
// kSeriesPartial of it or more and outside the reach of twice the partial,
// when more of the partials 2 .. kClusterLast stand where that fundamental
// puts them than where the strongest partial does; else none (0).
double read(Spectrum& spectrum, FrequencyRefiner& refiner, const short* ring, int oldest, int peak,
            double partial, double strongest, Least least);
} // namespace cluster

} // namespace pitch
