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

// The sounds of the side-by-side figures, `seconds` long at 8000 Hz:
// "sine440" (a steady 440 Hz sine), "pluck82" (a plucked E2 of five
// partials, plucked again every 3 s and decaying in between) and "silence"
// (all zero). Empty for any other name.
std::vector<short> synthesizeSound(const char* name, double seconds);
