// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

#pragma once

#include "analysis/tuning.h"

#include <string>

// One reading of the sound as the window shows it: what was heard in one
// ring, named against a note table tuned to `reference`. A plain value,
// copied freely between the analysis and the views that show it.
struct NoteReading {
    // The fundamental in Hz, unrounded; 0 when no tone was heard, and then
    // every other field but `reference` keeps its default.
    double frequency = 0;
    // The nearest note's name as the form writes it ("A", "Bb", "C#"),
    // without its octave; empty without a tone.
    std::string note;
    // The note's octave in scientific pitch notation: C4 begins octave 4,
    // and A4 is `reference`.
    int octave = 0;
    // How far the frequency lies from that note, in cents: positive sharp,
    // negative flat, within [-50, 50].
    int cents = 0;
    // The pitch of A4 the note table was built for, in Hz.
    double reference = 440;
    // getTuning(cents) with a tone; Off without one.
    Tuning tuning = Tuning::Off;

    bool hasTone() const { return frequency > 0; }
};
