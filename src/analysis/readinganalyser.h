// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

#pragma once

#include "analysis/notemanager.h"
#include "analysis/notereading.h"
#include "analysis/pitchfinder.h"

class FFTHandler;

// ReadingAnalyser turns a ring of sound into the reading the views show:
// the ring's magnitude spectrum (FFTHandler), its fundamental (PitchFinder)
// and that frequency named against the note table (NoteManager) tuned to
// A4 = the reference.
//
// The note and the cents are the table's (the nearest entry in Hz, cents
// truncated toward zero), so that at 440 Hz a reading names a frequency as
// the table always did. Under the table's lowest note (A0), which the
// finder reaches down to 25 Hz, the scale goes on below A0, note by note,
// by the same rule, so that the cents stay within [-50, 50] there too.
//
// Ownership: the transform belongs to the caller and must outlive this
// object; the finder and the table are this object's. Threading: one
// caller at a time (the user-interface thread), ring after ring of one
// sound, as for PitchFinder.
class ReadingAnalyser
{
public:
    // fft: the transform of the ring, of `fft->getPoints()` points (>= 8).
    // sampleRate: Hz, > 0. reference: A4 in Hz, > 0.
    ReadingAnalyser(FFTHandler* fft, double sampleRate,
                    double reference = NoteManager::kDefaultReference);

    // The reading of `ring`: fft->getPoints() samples in storage order, the
    // oldest at `oldest` (the capture's write position), in [0, points).
    // Moves the finder's state along (PitchFinder's level floor).
    NoteReading getReading(short* ring, int oldest);
    // The points / 2 magnitudes of the last ring read (FFTHandler's, valid
    // until the transform runs again); nullptr before the first reading.
    const double* getMagnitudes() const { return magnitudes; }

    // The reading of a tone of `frequency` Hz against the present table;
    // no tone for 0 (or less, or NaN).
    NoteReading getNoteReading(double frequency) const;

    // Retunes the note table: A4 = `reference` Hz, > 0. The next readings
    // name their notes against it; the finder is not touched.
    void setReference(double reference);
    double getReference() const { return notes.getReference(); }

private:
    FFTHandler* fft;
    PitchFinder finder;
    NoteManager notes;
    const double* magnitudes = nullptr;
};
