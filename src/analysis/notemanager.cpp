// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/notemanager.h"

#include <cmath>

namespace {
// A4 / 32: 13.75 * 2^((n - 9) / 12) is 440 * 2^((n - 69) / 12).
constexpr double kBaseFrequency = 13.75;
constexpr double kBaseNoteOffset = 9.0;
constexpr double kSearchStart = 1000000.0;
constexpr double kCentsPerOctave = 1200.0;
constexpr double kLn2 = 0.6931471805599453;
} // namespace

NoteManager::NoteManager()
    : noteNames{"A", "Bb", "B", "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab"}, freqTable(nullptr)
{
    generateFreqTable();
}

void NoteManager::generateFreqTable()
{
    freqTable = new double[kTableSize];
    for (int n = kFirstNote; n <= kLastNote; ++n)
        freqTable[n - kFirstNote] = kBaseFrequency * std::pow(2.0, (n - kBaseNoteOffset) / 12.0);
}

short NoteManager::getNearFreqPosition(double f)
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

short NoteManager::getCentPitch(double f)
{
    const short p = getNearFreqPosition(f);
    if (p < 0)
        return 0;
    const double cents = std::log(f / freqTable[p]) * kCentsPerOctave / kLn2;
    // ln(0) is -inf and ln of a negative is NaN; neither converts to an int.
    if (!std::isfinite(cents))
        return 0;
    return static_cast<short>(static_cast<int>(cents));
}

std::string NoteManager::getNearNote(double f)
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
