// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "analysis/pitch/spectrum.h"

#include <optional>

namespace pitch {

// The swung partial: a vibrato spreads a partial over sidebands at its rate
// on both sides of its mean, where the harmonic sum sees no series.
namespace swung {
// A semitone and a half: how far a swing's sidebands, or a cluster's
// components, lie from the strongest partial.
constexpr double kClusterSpan = 1.0905;
// Whether the strongest partial, bin `peak` refined to `bin`, is one clear
// tone: its two largest bins put it where the refinement does, and no other
// component near it rivals it.
bool isClearTone(const Spectrum& spectrum, int peak, double bin);
// The rule's entry point, for a strongest partial (bin `peak`, refined to
// `partial` Hz) that is no clear tone: when rivals stand on both sides of
// it, its mean frequency over the ring divided by its harmonic number (the
// first whose lag repeats the ring), in Hz; else none (rivals on one side
// are other tones: a cluster's).
std::optional<double> read(const Spectrum& spectrum, int peak, double partial);
} // namespace swung

} // namespace pitch
