// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

// Which of PitchFinder's rules decided a reading (PitchFinder::getRule()).
enum class PitchRule {
    NoTone,           // the tone gate: nothing stands above the floor (0 Hz)
    StrongestPartial, // the strongest partial is its own fundamental
    HarmonicSum,      // the series that explains the ring best, a harmonic number's
    StretchedRoot,    // a stiff string's fundamental, at its own peak
    Period,           // the ring's period overruled a shorter one or a series' (the second view)
    SoundingOctave,   // a root that sounds nowhere: the stronger note that does
    SwungPartial,     // a vibrato's sidebands, read at their mean
    Cluster,          // components on one side of the fundamental, read from its octave
    Hum,              // the note under mains hum, the hum set aside
    LevelFloor,       // a tone under -60 dBFS that is dying away (0 Hz)
    EndedNote,        // a note that fell under the floor from above it (0 Hz)
};

// The rule's name, for messages and tables: "harmonic sum", ...
const char* getRuleName(PitchRule rule);
