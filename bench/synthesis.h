// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <random>
#include <vector>

// Synthetic capture rings for the benchmarks: time-ordered sound placed
// into a 4096-sample ring whose oldest sample sits at a chosen slot, as the
// capture leaves it.
struct Tone {
    double frequency;             // fundamental, Hz
    std::vector<double> partials; // amplitude of partial h + 1 relative to the fundamental
    double amplitude;             // peak amplitude of the fundamental
    double snrDb;                 // white noise below the tone's power; infinite for none
};

std::vector<short> synthesizeRing(const Tone& tone, int oldest, std::mt19937& random,
                                  int points = 4096, double rate = 8000.0);
