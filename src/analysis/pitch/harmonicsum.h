// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "analysis/frequencyrefiner.h"
#include "analysis/pitch/spectrum.h"
#include "analysis/pitchrule.h"

#include <cstdint>
#include <vector>

namespace pitch {

// The harmonic sum, with its second view. Each candidate fundamental is a
// series of partials sought from it up to just under twice the strongest
// partial, following the stretch a stiff string shows; two-way matched: it
// scores the partials it finds, pays for each it predicts and lacks (within
// the ring's band: past the spectrum's top or the highest partial the ring
// holds, a partial is unseen), and pays for every partial the ring holds
// below the strongest's fifth above that it does not explain. The period
// the ring's partials repeat at then confirms the winner, or overrules it
// for a lower candidate whose fundamental sounds (a strong partial offering
// the shorter period) or, among a strong peak below that no series joins,
// for the one the ring repeats at better. A winner whose root sounds
// nowhere and whose series is no more than two notes (fewer than two odd
// partials) is shown as the stronger of the notes that sound.
class HarmonicSum
{
public:
    // bins: the spectrum's, points / 2.
    explicit HarmonicSum(int bins);

    struct Outcome {
        double frequency; // Hz; 0: the strongest partial alone, its shape undecided
        PitchRule rule;
    };
    // The rule's entry point. The strongest partial is bin `peak`, refined
    // to `partial` Hz; `roughness` is the spectrum's around it;
    // `noteUnderHum`: the hum's harmonics are no partials of the note.
    // Threading: one caller at a time; the scratch lists are the instance's.
    Outcome find(Spectrum& spectrum, FrequencyRefiner& refiner, const short* ring, int oldest,
                 int peak, double partial, double roughness, bool noteUnderHum);

    // The least a partial of a series must reach, against the strongest.
    static constexpr double kLeastPartial = 0.02;
    // Harmonic numbers tried for the strongest partial, 1 .. kMaxHarmonic;
    // past them the fundamental is a peak of its own, or a missing one under
    // the lowest partial.
    static constexpr int kMaxHarmonic = 12;
    // A sound repeats after a lag when its normalized squared difference
    // from itself there is under this (YIN's threshold: 90% of its energy
    // in step).
    static constexpr double kRepeatDifference = 0.1;

private:
    struct Series {
        double score = 0;
        bool hasStrongest = false;
        int rootBin = -1;        // its first partial's peak, -1 when it has none
        std::uint64_t found = 0; // bit k: partial k found
    };
    struct Partial {
        int bin;
        double position, amplitude;
        bool mains; // on a harmonic of the mains: perhaps the hum's
    };
    struct Candidate {
        double root; // bins
        Series series;
        int d;       // the strongest partial's number; 0 for a root of its own
        int rootBin; // a root of its own: its peak (or the partial it was taken from)
        int over;    // a missing root: the number of that partial; else 0
    };
    void listPartials(Spectrum& spectrum, int peak, Least least);
    Series getSeries(Spectrum& spectrum, double root, int strongestBin, double strongest,
                     Least least);
    double getPartialsDifference(double fundamental) const;
    std::size_t choosePeriod(Spectrum& spectrum, std::size_t best, double strongest) const;
    double readSoundingOctave(Spectrum& spectrum, FrequencyRefiner& refiner, const short* ring,
                              int oldest, const Candidate& winner, int peak, double partial,
                              double strongest, bool& decided) const;

    std::vector<Partial> partials;
    std::vector<Candidate> candidates;
    std::vector<int> explained; // by bin: the stamp of the last series that explained it
    int stamp = 0;
    double bandTop = 0, unexplainedTop = 0;
    bool underHum = false, strongestOnMains = false;
};

} // namespace pitch
