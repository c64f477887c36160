// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "analysis/pitchrule.h"

#include <vector>

namespace pitch {

// The level floor and the ended note. When the ring's newest kLevelSamples
// lie under -60 dBFS (RMS against a full-scale sine's), a tone that has
// fallen there from above is a note that has ended: 0 Hz, and so on under
// the floor until another note rises 6 dB there or the sound comes back
// above the floor (the same note played again under the floor stays blank).
// A tone that began under the floor is read while it is not dying away. This
// is the finder's only state: one caller at a time, ring after ring of one
// sound.
class LevelFloor
{
public:
    LevelFloor(int points, double sampleRate);

    // The rule's entry point: `frequency` (Hz, > 0), read from the ring's
    // strongest partial at `partial` Hz, as shown: itself, or 0 with `rule`
    // set to LevelFloor (dying under the floor) or EndedNote.
    double apply(const short* ring, int oldest, double frequency, double partial, PitchRule& rule);

private:
    template <typename Visit>
    void visitInTimeOrder(const short* ring, int oldest, int from, int count, Visit visit) const;
    // The level (dBFS, against a full-scale sine) of the ring's newest
    // samples, their mean left out.
    double getLevelDbfs(const short* ring, int oldest) const;
    // How much stronger (dB) the tone at `frequency` Hz is over the ring's
    // newest kLevelSamples than over its oldest.
    double getChangeDb(const short* ring, int oldest, double frequency) const;

    int points;
    double sampleRate;
    std::vector<double> hann;
    // A tone fell under the level floor from above it: nothing under the
    // floor is read until a tone rises or the sound comes back above it.
    bool diedAway = false;
    bool heardAbove = false; // the last tone read lay above the floor
    double diedAt = 0;       // Hz: the reading of the note that fell under it
};

} // namespace pitch
