// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <string>

// NoteManager maps a frequency in Hz to the nearest note of the
// equal-tempered scale tuned to A4 = 440 Hz: its name (no octave) and the
// deviation in cents, 100 per semitone.
//
// The table holds the notes numbered 21 (A0, 27.5 Hz, position 0) through 127
// (about 12543.85 Hz, position 106), ascending; position p is note p + 21.
// The nearest entry is chosen by distance in Hz, so inside the table cents
// run from -49 to +50; below 27.5 Hz every frequency maps to A0 and the
// deviation grows large and negative.
//
// Frequencies with no position (about 1 012 544 Hz and up, -999 972.5 Hz and
// down, NaN) read as an empty name and 0 cents.
//
// Ownership: the table is allocated in the constructor and never released.
// Threading: user-interface thread only.
class NoteManager
{
public:
    static constexpr int kFirstNote = 21;
    static constexpr int kLastNote = 127;
    static constexpr int kTableSize = kLastNote - kFirstNote + 1;
    static constexpr int kNamesPerOctave = 12;

    NoteManager();

    void generateFreqTable();
    // Position in [0, kTableSize) of the entry nearest f (ties to the lower),
    // for -999 972.5 < f < 1 000 027.5 Hz; fewer or -1 outside that range.
    short getNearFreqPosition(double f);
    // Cents of f from its nearest entry, truncated toward zero; 0 for f = 0,
    // for negative f and for frequencies with no position.
    short getCentPitch(double f);
    // One of the twelve names, or "" for frequencies with no position.
    std::string getNearNote(double f);

    // Frequency of table position p, p in [0, kTableSize).
    double getFrequency(int position) const;

private:
    std::string noteNames[kNamesPerOctave];
    double* freqTable;
};
