// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/notemanager.h"

#include <cmath>

namespace {
// A4 / 32 (13.75 Hz at 440): (A4 / 32) * 2^((n - 9) / 12) is
// A4 * 2^((n - 69) / 12). A division by a power of two is exact, so at 440
// every entry is what it always was.
constexpr double kBaseDivisor = 32.0;
constexpr double kBaseNoteOffset = 9.0;
constexpr double kSearchStart = 1000000.0;
constexpr double kCentsPerOctave = 1200.0;
constexpr double kLn2 = 0.6931471805599453;
} // namespace

NoteManager::NoteManager(double reference)
    : noteNames{"A", "Bb", "B", "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab"},
      reference(reference), freqTable(nullptr)
{
    generateFreqTable();
}

void NoteManager::generateFreqTable()
{
    if (!freqTable)
        freqTable = new double[kTableSize];
    const double base = reference / kBaseDivisor;
    for (int n = kFirstNote; n <= kLastNote; ++n)
        freqTable[n - kFirstNote] = base * std::pow(2.0, (n - kBaseNoteOffset) / 12.0);
}

void NoteManager::setReference(double pitch)
{
    reference = pitch;
    generateFreqTable();
}

std::string NoteManager::getName(int position) const
{
    return noteNames[(position % kNamesPerOctave + kNamesPerOctave) % kNamesPerOctave];
}

int NoteManager::getOctave(int position)
{
    // MIDI's note 12 is C0: each octave begins on a C.
    return (position + kFirstNote) / kNamesPerOctave - 1;
}

short NoteManager::getNearFreqPosition(double f) const
{
    // Counts the improvements instead of recording the index: the table
    // ascends, so up to the nearest entry every step is one.
    short position = -1;
    double best = kSearchStart;
    for (int k = 0; k < kTableSize; ++k) {
        const double d = std::fabs(freqTable[k] - f);
        if (d < best) {
            best = d;
            ++position;
        }
    }
    return position;
}

short NoteManager::getCentPitch(double f) const
{
    return getCentPitch(f, getNearFreqPosition(f));
}

short NoteManager::getCentPitch(double f, int position) const
{
    if (position < 0)
        return 0;
    const double cents = std::log(f / freqTable[position]) * kCentsPerOctave / kLn2;
    // ln(0) is -inf and ln of a negative is NaN; neither converts to an int.
    if (!std::isfinite(cents))
        return 0;
    return static_cast<short>(static_cast<int>(cents));
}

std::string NoteManager::getNearNote(double f) const
{
    const short p = getNearFreqPosition(f);
    if (p < 0)
        return std::string();
    return noteNames[p % kNamesPerOctave];
}

double NoteManager::getFrequency(int position) const
{
    return freqTable[position];
}
