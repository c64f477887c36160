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

// A held or dying note of a series of partials, the way the fixtures of the
// pitch finder's kinds of miss describe it, at 8000 Hz.
struct SeriesNote {
    double frequency = 0;           // the fundamental, Hz, before any detuning
    std::vector<double> amplitudes; // partials 1, 2, 3, ... against the strongest
    double peak = 8000;             // amplitude (steps) of a partial at 1.0
    double stiffness = 0;           // B: partial k at k f sqrt(1 + B k^2) / sqrt(1 + B)
    int oddPartial = 0;             // when > 0, this partial lies at oddRatio f instead
    double oddRatio = 0;
    double detuneCents = 0;  // the whole note, sharp when > 0
    double vibratoCents = 0; // the swing's depth either way
    double vibratoHz = 5.5;
    double decayDbPerSecond = 0; // every partial dies away at this rate
    double humHz = 0;            // steady mains hum under the note when > 0
    std::vector<double> hum;     // its harmonics 1, 2, ... in steps
    // When not empty, partial k lies at ratios[k - 1] times `frequency`
    // (a drawbar's footage, a bar's modes, two notes' partials together),
    // and `stiffness` and `oddPartial` are left aside.
    std::vector<double> ratios;
};

// `seconds` of the note, partials at or above 3990 Hz left out, each with a
// phase drawn from `seed`.
std::vector<short> synthesizeSeries(const SeriesNote& note, double seconds, unsigned seed);
// The frequency (Hz) of partial k (from 1) of `note` before detuning and vibrato.
double getPartialFrequency(const SeriesNote& note, int k);

// The fixtures of the pitch finder's kinds of miss, a row per kind and
// register: each is read block by block, and every reading from the first
// full ring on must name the note (frequency, detuned), or show nothing once
// `blankFrom` seconds have passed (the note has fallen under the hum).
struct MissFixture {
    const char* kind;
    const char* row;
    SeriesNote note;
    double seconds;
    double blankFrom; // infinite: the note must be named in every reading
    // The readings that are right (Hz, named with their octave); empty: the
    // note's own frequency, detuned. Two notes at once: either of them.
    std::vector<double> accepted = {};
    // The names alone count (any octave): two harmonic tones, whose common
    // fundamental names one of them an octave or two down.
    bool anyOctave = false;
};
// Whether `reading` (Hz; 0 for none) at `seconds` into the fixture is right.
bool isRightReading(const MissFixture& fixture, double reading, double seconds);
std::vector<MissFixture> getMissFixtures();
