// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "analysis/pitch/spectrum.h"

namespace pitch {

// Hum: mains hum, 50 or 60 Hz with its harmonics, is no note. When the
// strongest partial is the hum's and the ring holds another tone, that tone
// is the note.
namespace hum {
// The mains (Hz) on one of whose harmonics `frequency` (Hz) lies, or 0.
double getMainsHarmonic(double frequency);
// The rule's entry point: when the strongest partial (bin `peak`, refined to
// `partial` Hz) is hum (on a harmonic of the mains, the mains itself there,
// its series ending with the hum's harmonics), the strongest peak that is no
// part of the hum and stands clear as a partial and as a tone would;
// else -1. `roughness`: the roughness around the strongest.
int findNoteUnderHum(Spectrum& spectrum, int peak, double partial, double roughness);
} // namespace hum

} // namespace pitch
