// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "analysis/frequencyrefiner.h"
#include "analysis/pitch/harmonicsum.h"
#include "analysis/pitch/levelfloor.h"
#include "analysis/pitch/spectrum.h"
#include "analysis/pitch/tonegate.h"
#include "analysis/pitchrule.h"

// PitchFinder turns a ring and its magnitude spectrum into the frequency the
// window shows: the fundamental of the tone the ring holds, or 0 Hz when it
// holds no tone. It asks its rules in this order, each a unit of its own
// under analysis/pitch/ with its constants beside it (docs/accuracy.md,
// "How the reading is found"):
//
// 1. The strongest bin at or above 25 Hz (bin 0 is the ring's mean, never a
//    tone; below 25 Hz lie an offset's step and a room's rumble, no note),
//    refined to a fraction of a bin by FrequencyRefiner.
// 2. The tone gate (tonegate): that bin must stand 8 times above the median
//    of the spectrum around it. Silence, dither and white, pink or brown
//    noise do not, at any level; a clean tone does, however quiet.
// 3. Hum (hum): a strongest partial on 50 or 60 Hz or a harmonic of it, the
//    mains there, with another tone in the ring: that tone stands for the
//    strongest partial.
// 4. The harmonic sum (harmonicsum), two-way matched and checked by the
//    period the ring's partials repeat at; its winner may be a stiff
//    string's own fundamental (stretchedroot), or, when its root sounds
//    nowhere, the stronger of two notes that do.
// 5. When the strongest partial alone won and is no clear tone: a swing
//    (swungpartial), read at its mean, or a cluster (cluster), read from its
//    octave.
// 6. The level floor and the ended note (levelfloor), the finder's only
//    state.
//
// getRule() tells which rule decided the last reading.
//
// Ownership: the refiner, the rules and their scratch buffers are allocated
// once in the constructor. Threading: one caller at a time (the
// user-interface thread), ring after ring of one sound: the level floor
// remembers a note that died.
class PitchFinder
{
public:
    // points: ring and transform length, >= 8. sampleRate: Hz, > 0.
    PitchFinder(int points, double sampleRate);

    // magnitudes: the points / 2 magnitudes of the ring's unwindowed
    // transform (FFTHandler's: |X| / points). ring: `points` samples in storage order with the
    // oldest at `oldest`, oldest in [0, points). Returns the fundamental in Hz, finite and > 0, or
    // exactly 0 when the ring holds no tone (nothing to show).
    double getFrequency(const double* magnitudes, const short* ring, int oldest);

    // The rule that decided the last reading (NoTone before the first).
    PitchRule getRule() const { return rule; }

    // How far the strongest bin must stand above the median magnitude of
    // the bins around it.
    static constexpr double kToneProminence = pitch::kToneProminence;
    // No fundamental below this is sought, and nothing below it is read (Hz):
    // A0 is 27.5 Hz.
    static constexpr double kLowestFundamental = pitch::Spectrum::kLowestFundamental;

private:
    // The fundamental (Hz) of the strongest partial, bin `peak` refined to
    // `partial` Hz, with the roughness of the spectrum around it.
    double getFundamental(const short* ring, int oldest, int peak, double partial,
                          double roughness, bool underHum);

    pitch::Spectrum spectrum;
    FrequencyRefiner refiner;
    pitch::HarmonicSum harmonicSum;
    pitch::LevelFloor levelFloor;
    PitchRule rule = PitchRule::NoTone;
};
