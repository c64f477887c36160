// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "analysis/frequencyrefiner.h"

#include <optional>
#include <vector>

// PitchFinder turns a ring and its magnitude spectrum into the frequency the
// window shows: the fundamental of the tone the ring holds, or 0 Hz when it
// holds no tone.
//
// 1. The strongest bin at or above kLowestFundamental (bin 0 is the ring's
//    mean, never a tone; below 25 Hz lie an offset's step and a room's
//    rumble, no note) is refined to a fraction of a bin by FrequencyRefiner,
//    which removes the mean itself.
// 2. Tone gate: that bin must stand kToneProminence times above the median
//    of the spectrum around it, its own lobe left out (under some 100 Hz,
//    above the median of the bins below it too, when they stand higher: a
//    peak on the skirt of a rumble). Silence, dither and white, pink or
//    brown noise do not, at any level; a clean tone does, however quiet.
// 3. The fundamental, by one harmonic sum: each candidate fundamental (the
//    strongest partial divided by 1 .. kMaxHarmonic, and every clear peak
//    below half of it at its own position) is a series of partials sought
//    from it up to just under twice the strongest partial, following the
//    stretch B of a stiff string (the k-th at k f0 sqrt(1 + B k^2)) that
//    the partials found show. Its score is the sum of the amplitudes of the
//    partials found, against the strongest's, less a fixed price for each
//    one missing; the series with the highest score that holds the
//    strongest partial is the note. The strongest partial alone scores 1
//    and wins every tie, so that a tone whose fundamental is its strongest
//    partial reads as step 1 left it, to the last bit, when that partial is
//    one clear tone. The reading is the strongest partial divided by the
//    winner's number, or the winner's own refined frequency when it is a
//    peak of its own (a stiff string's fundamental, below the partial's
//    share). Three readings stand beside it, for what a harmonic sum cannot
//    see: mains hum under a note (a strongest partial on 50 or 60 Hz or a
//    harmonic of it, the mains there, with another tone in the ring: that
//    tone is the note), a swing (a strongest partial spread by vibrato over
//    sidebands on both sides: their power centroid, its harmonic number the
//    first whose lag repeats the ring), and a cluster (components on one
//    side, a low pizzicato's: read from its octave when the series above
//    stands there).
// 4. Level floor: when the ring's newest 1024 samples lie under -60 dBFS
//    (RMS against a full-scale sine's), a tone that has fallen there from
//    above is a note that has ended: 0 Hz, and so on under the floor until
//    another note rises 6 dB there or the sound comes back above the floor
//    (the same note played again under the floor stays blank). A tone that began under the floor is
//    read while it is not dying away (0.75 dB weaker over those samples than over the ring's oldest
//    1024): a steady one at any level. This is the finder's only state.
//
// Ownership: the refiner and the scratch buffers are allocated once in the
// constructor. Threading: one caller at a time (the user-interface thread),
// ring after ring of one sound: the level floor remembers a note that died.
class PitchFinder
{
public:
    // points: ring and transform length, >= 8. sampleRate: Hz, > 0.
    PitchFinder(int points, double sampleRate);

    // magnitudes: the points / 2 magnitudes of the ring's unwindowed
    // transform (FFTHandler's: |X| / points). ring: `points` samples in storage order with the
    // oldest at `oldest`, oldest in [0, points). Returns the fundamental in Hz, finite and > 0, or
    // exactly 0 when the ring holds no tone (nothing to show).
    double getFrequency(const double* magnitudes, const short* ring, int oldest);

    // How far the strongest bin must stand above the median magnitude of
    // the bins around it. White noise's strongest bin stands 3.4 times
    // above it in a typical ring, 5.9 at most in 20000; a clean tone at
    // -70 dBFS 96 times, one at 3 dB SNR 43 times.
    static constexpr double kToneProminence = 8.0;
    // Harmonic numbers tried for the strongest partial, 1 .. kMaxHarmonic;
    // past them (a low piano string late in its note, whose 23rd partial is
    // strongest) the fundamental is a peak of its own.
    static constexpr int kMaxHarmonic = 12;
    // No fundamental below this is sought, and nothing below it is read (Hz):
    // A0 is 27.5 Hz.
    static constexpr double kLowestFundamental = 25.0;

private:
    // What a partial must reach: `level` in any case, and `noise` or the
    // noise threshold around itself, whichever is lower.
    struct Least {
        double level, noise;
    };
    // The strongest bin within `reach` bins of `bin` if it is a local
    // maximum that reaches `least` and stands above its shoulders, looked
    // for up to `valleyReach` bins away; else -1.
    int findPeakNear(const double* magnitudes, double bin, double reach, Least least,
                     int valleyReach);
    // A candidate series: its harmonic sum, and whether the strongest partial
    // is one of its partials.
    struct Series {
        double score = 0;
        bool hasStrongest = false;
        int rootBin = -1; // its first partial's peak, -1 when it has none
    };
    // The series whose first partial lies at bin `root` (fractional), followed
    // up to twice the strongest partial (bin `strongestBin`, magnitude
    // `strongest`) with the stretch its partials show.
    Series getSeries(const double* magnitudes, double root, int strongestBin, double strongest,
                     Least least);
    // The own refined frequency (Hz) of a series' first partial, peak
    // `rootBin`, when it lies below `nominal` (the strongest partial divided
    // by its number, in bins; `partialBin` the strongest partial's) as a
    // stiff string's does; else none.
    std::optional<double> getStretchedFundamental(const double* magnitudes, const short* ring,
                                                  int oldest, int rootBin, double nominal,
                                                  double partialBin);
    // The fundamental (Hz) of the strongest partial, bin `peak` refined to
    // `partial` Hz, with magnitude `strongest` and the roughness of the
    // spectrum around it; `partial` itself when it is the fundamental.
    double getFundamental(const double* magnitudes, const short* ring, int oldest, int peak,
                          double partial, double strongest, double roughness);
    // Whether the strongest partial, bin `peak` refined to `bin`, is one
    // clear tone: its two largest bins put it where the refinement does, and
    // no other component near it rivals it.
    bool isClearTone(const double* magnitudes, int peak, double bin);
    // The mean frequency (Hz) of a strongest partial that a vibrato spreads
    // over sidebands; `partial` itself when it shows no such spread.
    double getSwungFrequency(const double* magnitudes, int peak, double partial);
    // How unlike itself the ring is `lag` samples (> 0, fractional) later,
    // taken round: the squared difference over the energy, in [0, 2], 0 for
    // a sound that repeats exactly. From the ring's magnitudes.
    double getPeriodDifference(const double* magnitudes, double lag);
    // The reading of a strongest partial that is no clear tone when no
    // candidate beats it: `partial` itself, or the fundamental (Hz) whose 2nd
    // partial lies within kClusterSpan of its octave and whose series stands
    // there better than its own.
    double getClusterFundamental(const double* magnitudes, const short* ring, int oldest, int peak,
                                 double partial, double strongest, Least least);
    // How many of the partials 2 .. 2d - 1 that are not multiples of d stand
    // where a fundamental at bin `fundamental` puts them, with the stiffness
    // `stretch` (B, 0 for a harmonic series); `sought` is how many lie in
    // the spectrum.
    // `last`, when > 0, is the highest partial sought instead of 2d - 1.
    int countPartials(const double* magnitudes, double fundamental, int d, double stretch,
                      Least least, int valleyReach, int& sought, int last = 0);
    // Where a partial expected at `bin` is sought: the bins within this.
    static double reachAt(double bin);
    // How far the shoulders of the partials of a fundamental at `bin` are
    // looked at: a third of the harmonic spacing, at least past a lobe.
    static int valleyReachAt(double bin);
    // The mains (Hz) on one of whose harmonics `frequency` (Hz) lies, or 0.
    static double getMainsHarmonic(double frequency);
    // Whether the strongest partial (bin `peak`, refined to `partial` Hz) is
    // mains hum: on a harmonic of the mains, with the mains itself there.
    bool isHum(const double* magnitudes, int peak, double partial, double roughness);
    // The strongest peak that is no part of the hum (bin `peak`, its
    // strongest) and stands clear as a partial would, or -1.
    int getNoteUnderHum(const double* magnitudes, int peak, double roughness);
    // Calls visit(n, sample) for samples from .. from + count - 1 of the ring
    // in time order (0 the oldest), n counted from `from`.
    template <typename Visit>
    void visitInTimeOrder(const short* ring, int oldest, int from, int count, Visit visit);
    // The level (dBFS, against a full-scale sine) of the ring's newest
    // samples, their mean left out.
    double getLevelDbfs(const short* ring, int oldest);
    // How much stronger (dB) the tone at `frequency` Hz is over the ring's
    // newest 1024 samples than over its oldest.
    double getChangeDb(const short* ring, int oldest, double frequency);
    // Where, in fractional bins, the tone lies whose local maximum is bin
    // `peak`, peak in [0, bins); an edge bin is its own position.
    double getPeakPosition(const double* magnitudes, int peak);
    // The magnitude a tone whose local maximum is bin `peak` would leave on
    // its bin's centre: bin `peak`'s, undone of its offset's loss.
    double getPeakAmplitude(const double* magnitudes, int peak);
    // The lower quartile of the steps between neighbouring bins near `peak`.
    double getRoughnessAround(const double* magnitudes, int peak);
    // The median magnitude and the roughness (getRoughnessAround's measure,
    // twice as wide) around the strongest bin, its own lobe left out.
    struct Floor {
        double median, roughness;
    };
    Floor getFloorAround(const double* magnitudes, int peak);

    int points;
    int bins;
    double binWidth;
    FrequencyRefiner refiner;
    std::vector<double> around;
    std::vector<double> steps;
    std::vector<double> hann;        // for getChangeDb
    std::vector<double> roughnessAt; // getRoughnessAround's by bin, < 0 not yet
    // A tone fell under the level floor from above it: nothing under the
    // floor is read until a tone rises or the sound comes back above it.
    bool diedAway = false;
    bool heardAbove = false; // the last tone read lay above the floor
    double diedAt = 0;       // Hz: the reading of the note that fell under it
    bool underHum = false;   // the ring being read is a note under mains hum
};
