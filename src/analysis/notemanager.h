// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <string>

// NoteManager maps a frequency in Hz to the nearest note of the
// equal-tempered scale tuned to A4 = the reference (440 Hz unless given):
// its name, its octave and the deviation in cents, 100 per semitone.
//
// The table holds the notes numbered 21 (A0, reference / 16: 27.5 Hz at 440,
// position 0) through 127 (about 12543.85 Hz at 440, position 106),
// ascending; position p is note p + 21 (MIDI's numbers: 69 is A4, 60 C4).
// At 440 Hz the table is the one it always was, to the last bit.
// The nearest entry is chosen by distance in Hz, so inside the table cents
// run from -49 to +50; below 27.5 Hz every frequency maps to A0 and the
// deviation grows large and negative.
//
// Frequencies with no position (about 1 012 544 Hz and up, -999 972.5 Hz and
// down at 440; NaN) read as an empty name and 0 cents.
//
// Ownership: the table is allocated in the constructor and never released;
// setReference() fills it again in place.
// Threading: user-interface thread only.
class NoteManager
{
public:
    static constexpr int kFirstNote = 21;
    static constexpr int kLastNote = 127;
    static constexpr int kTableSize = kLastNote - kFirstNote + 1;
    static constexpr int kNamesPerOctave = 12;

    static constexpr double kDefaultReference = 440.0;

    // reference: the pitch of A4 in Hz, > 0.
    explicit NoteManager(double reference = kDefaultReference);

    // Retunes the table to A4 = `reference` Hz (> 0).
    void setReference(double reference);
    double getReference() const { return reference; }
    // Position in [0, kTableSize) of the entry nearest f (ties to the lower),
    // for A0 - 1 000 000 < f < A0 + 1 000 000 Hz (-999 972.5 < f <
    // 1 000 027.5 at 440); fewer or -1 outside that range.
    short getNearFreqPosition(double f) const;
    // Cents of f from its nearest entry, truncated toward zero; 0 for f = 0,
    // for negative f and for frequencies with no position.
    short getCentPitch(double f) const;
    // The same for f whose nearest entry is `position`
    // (getNearFreqPosition(f), which may be -1).
    short getCentPitch(double f, int position) const;
    // One of the twelve names, or "" for frequencies with no position.
    std::string getNearNote(double f) const;
    // The name of the note at table position p, which may lie outside the
    // table (-1 is the Ab below A0).
    std::string getName(int position) const;
    // The octave of table position p in scientific pitch notation: C4
    // begins octave 4 and B3 ends octave 3; A0 (position 0) is in octave 0.
    // p >= -kFirstNote (note 0, C-1).
    static int getOctave(int position);

    // Frequency of table position p, p in [0, kTableSize).
    double getFrequency(int position) const;

private:
    void generateFreqTable();

    std::string noteNames[kNamesPerOctave];
    double reference;
    double* freqTable;
};
