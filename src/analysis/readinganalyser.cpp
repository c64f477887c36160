// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

#include "analysis/readinganalyser.h"

#include "analysis/ffthandler.h"

#include <cmath>

namespace {
constexpr double kCentsPerOctave = 1200.0;
constexpr int kSemitonesPerOctave = NoteManager::kNamesPerOctave;
// Cents beyond which a frequency lies nearer another note than the table's.
constexpr int kHalfSemitoneCents = 50;

// The frequency of the note `semitones` from the table's lowest (A0).
double getNoteBelow(double lowest, int semitones)
{
    return lowest * std::pow(2.0, semitones / double(kSemitonesPerOctave));
}
} // namespace

ReadingAnalyser::ReadingAnalyser(FFTHandler* fft, double sampleRate, double reference)
    : fft(fft), finder(fft->getPoints(), sampleRate), notes(reference)
{}

NoteReading ReadingAnalyser::getReading(short* ring, int oldest)
{
    double* spectrum = fft->computeFFT(ring);
    magnitudes = spectrum;
    return getNoteReading(finder.getFrequency(spectrum, ring, oldest));
}

NoteReading ReadingAnalyser::getNoteReading(double frequency) const
{
    NoteReading reading;
    reading.reference = notes.getReference();
    // No tone, or a frequency too far above the table to have a position.
    int position = frequency > 0 ? notes.getNearFreqPosition(frequency) : -1;
    if (position < 0)
        return reading;
    int cents = notes.getCentPitch(frequency, position);
    if (position == 0 && cents < -kHalfSemitoneCents) {
        // Below A0 the table names every frequency A0, however far below:
        // the notes under it are sought as the table seeks its own, the
        // nearest in Hz (down to note 0, C-1).
        const double lowest = notes.getFrequency(0);
        while (position > -NoteManager::kFirstNote &&
               std::fabs(frequency - getNoteBelow(lowest, position - 1)) <
                   std::fabs(frequency - getNoteBelow(lowest, position)))
            --position;
        cents = int(std::log2(frequency / getNoteBelow(lowest, position)) * kCentsPerOctave);
    }
    reading.frequency = frequency;
    reading.note = notes.getName(position);
    reading.octave = NoteManager::getOctave(position);
    reading.cents = cents;
    reading.tuning = getTuning(cents);
    return reading;
}

void ReadingAnalyser::setReference(double reference)
{
    notes.setReference(reference);
}
