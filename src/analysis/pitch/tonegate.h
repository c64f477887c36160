// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "analysis/pitch/spectrum.h"

namespace pitch {

// The tone gate: a bin is a tone when it stands kToneProminence times above
// the median of the spectrum around it, its own lobe left out (under some
// 100 Hz, above the median of the bins below it too, when they stand
// higher: a peak on the skirt of a rumble). White noise's strongest bin
// stands 3.4 times above it in a typical ring, 5.9 at most in 20000; a clean
// tone at -70 dBFS 96 times, one at 3 dB SNR 43 times.
constexpr double kToneProminence = 8.0;

// Whether bin `peak` stands as a tone.
bool standsAsTone(Spectrum& spectrum, int peak);

} // namespace pitch
