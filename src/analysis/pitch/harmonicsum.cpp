// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/pitch/harmonicsum.h"

#include "analysis/pitch/hum.h"
#include "analysis/pitch/stretchedroot.h"
#include "analysis/pitch/swungpartial.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pitch {
namespace {
// Each partial a candidate puts below twice the strongest partial and within
// the ring's band adds its amplitude (against the strongest's) when it is
// there, and costs this much when it is not. A subharmonic of a tone puts
// twice the partials where the tone has them, half of them missing; a tone
// over a stray below it explains the stray at this price and no more.
constexpr double kMissingCost = 0.4;
// What the ring holds that a candidate leaves unexplained (a partial below
// the strongest's fifth above that none of its partials is) costs its
// amplitude: as much as explaining it gains, so that a series that explains
// a strong partial below the strongest outweighs the strongest alone.
constexpr double kUnexplainedCost = 1.0;
// The period view: the ring's partials repeat at a candidate's period when
// their normalized difference there, sum a^2 (1 - cos(2 pi f / f0)) over
// sum a^2, is under kRepeatDifference.
// A confirmed winner gives way to a higher candidate that repeats too and
// scores within this of it: a stray below a tone, which its subharmonic
// explains at little gain.
constexpr double kCloseScore = 0.25;
// A peak below the strongest that no series joins to it stands as the note
// when it reaches this share of the strongest and the partials repeat at
// its period better (a bar's fundamental under its strong second mode).
constexpr double kStrongPeak = 0.5;
// Two notes whose root sounds nowhere: the strongest partial is shown when
// it stands more than 4.5 dB over the lowest octave of the root that
// sounds; else the lower of the two. Equal level is within one drawbar step
// (3 dB) and what an amplitude read between bins strays; two notes 6 dB
// apart are not.
constexpr double kEqualShare = 1.68;

using std::size_t;
} // namespace

HarmonicSum::HarmonicSum(int bins)
{
    explained.assign(size_t(bins), 0);
}

void HarmonicSum::listPartials(Spectrum& spectrum, int peak, Least least)
{
    // Every peak of the ring that passes as a partial, the strongest among
    // them: what a reading must explain, and where the ring's band ends.
    partials.clear();
    bandTop = peak;
    for (int k = std::max(spectrum.lowestBin(), Spectrum::kLobeBins + 1); k < spectrum.bins() - 2;
         ++k) {
        if (spectrum[k] < least.level || spectrum[k] < spectrum[k - 1] ||
            spectrum[k] < spectrum[k + 1])
            continue;
        if (k != peak &&
            spectrum.findPeakNear(k, 0, least, Spectrum::shoulderReach(k, k)) != k)
            continue;
        const double position = spectrum.position(k);
        const bool mains = hum::getMainsHarmonic(position * spectrum.binWidth()) > 0;
        // Under hum, the hum's harmonics belong to the hum.
        if (underHum && mains)
            continue;
        partials.push_back({k, position, spectrum.amplitude(k), mains});
        bandTop = std::max(bandTop, position + Spectrum::reachAt(position));
    }
}

HarmonicSum::Series HarmonicSum::getSeries(Spectrum& spectrum, double root, int strongestBin,
                                           double strongest, Least least)
{
    // Partials sought from the root up, below twice the strongest partial
    // (half a spacing short of it, so that the strongest partial's own
    // octave is not one of them when the strongest is the root). Each
    // partial found tells how far the series runs sharp: B is refitted from
    // all of them, by least squares on (k f / (k_found f1))^2 - 1 = B (k^2 - 1).
    const double top = 2 * strongestBin - 0.5 * root;
    const double bandEnd = std::min(spectrum.bins() - 2.0, bandTop);
    Series series;
    ++stamp;
    double stretch = 0, moment = 0, weight = 0;
    for (int k = 1;; ++k) {
        const double at = k * root * std::sqrt((1 + stretch * k * k) / (1 + stretch));
        if (at >= top)
            break;
        // Past the top of the spectrum, or past the highest partial the ring
        // holds (where its band ends), a partial is unseen: neither found
        // nor missing.
        const double reach = Spectrum::reachAt(at);
        if (at - reach >= bandEnd)
            break;
        int found = spectrum.findPeakNear(at, reach, least, Spectrum::shoulderReach(root, at));
        // The strongest partial is a partial wherever a series puts one on
        // it, whatever its shoulders (a swung one spreads over them).
        if (found != strongestBin && std::fabs(at - strongestBin) <= reach &&
            (found < 0 || spectrum[found] < spectrum[strongestBin]))
            found = strongestBin;
        // Under hum, the hum's harmonics belong to the hum: no partials of
        // the note read under it.
        if (found >= 0 && underHum &&
            hum::getMainsHarmonic(spectrum.position(found) * spectrum.binWidth()) > 0)
            found = -1;
        if (found < 0) {
            series.score -= kMissingCost;
            continue;
        }
        for (int b = std::max(0, found - 1); b <= std::min(spectrum.bins() - 1, found + 1); ++b)
            explained[size_t(b)] = stamp;
        series.score += spectrum.amplitude(found) / strongest;
        series.hasStrongest = series.hasStrongest || found == strongestBin;
        if (k < 64)
            series.found |= std::uint64_t(1) << k;
        if (k == 1) {
            series.rootBin = found;
            continue;
        }
        const double ratio = spectrum.position(found) / (k * root);
        const double x = double(k) * k - 1;
        moment += (ratio * ratio - 1) * x;
        weight += x * x;
        stretch = std::clamp(moment / weight, 0.0, stretched::kMaxStretch);
    }
    // What the ring holds that the series does not explain: every partial
    // below the strongest's fifth above that none of the series' partials
    // is, at its amplitude. A peak on the mains' harmonics may be the hum's.
    for (const Partial& p : partials)
        if (p.position < unexplainedTop && explained[size_t(p.bin)] != stamp && !p.mains)
            series.score -= kUnexplainedCost * p.amplitude / strongest;
    return series;
}

double HarmonicSum::getPartialsDifference(double fundamental) const
{
    // The normalized difference of the ring's partials at the period of a
    // fundamental at bin `fundamental`: what getPeriodDifference gives for
    // the ring, with the noise between the partials left out. The hum's
    // partials are the hum's, unless the strongest is on the mains itself.
    double power = 0, difference = 0;
    for (const Partial& p : partials) {
        if (p.mains && !strongestOnMains)
            continue;
        const double a2 = p.amplitude * p.amplitude;
        power += a2;
        difference += a2 * (1 - std::cos(2 * kPi * p.position / fundamental));
    }
    return power > 0 ? difference / power : 1.0;
}

size_t HarmonicSum::choosePeriod(Spectrum& spectrum, size_t best, double strongest) const
{
    const double bestDifference = getPartialsDifference(candidates[best].root);
    size_t chosen = best;
    if (bestDifference < kRepeatDifference) {
        // Confirmed; a higher candidate that scores nearly as well and that
        // the partials repeat at too is the note (a stray below a tone).
        for (size_t c = 0; c < candidates.size(); ++c)
            if (candidates[c].series.hasStrongest && candidates[c].root > candidates[chosen].root &&
                candidates[c].series.score >= candidates[best].series.score - kCloseScore &&
                getPartialsDifference(candidates[c].root) < kRepeatDifference)
                chosen = c;
        return chosen;
    }
    // Not confirmed: a lower candidate whose own first partial sounds (not
    // the hum's), whose series stands (explains more than it lacks) and that
    // the partials repeat at, is the note: a strong partial offered the
    // shorter period.
    double least = bestDifference;
    for (size_t c = 0; c < candidates.size(); ++c) {
        const Candidate& candidate = candidates[c];
        if (!candidate.series.hasStrongest || candidate.root >= candidates[best].root ||
            !(candidate.series.found & 2) || !(candidate.series.score > 0) ||
            (!strongestOnMains &&
             hum::getMainsHarmonic(spectrum.position(candidate.series.rootBin) *
                                   spectrum.binWidth()) > 0))
            continue;
        const double difference = getPartialsDifference(candidate.root);
        if (difference < kRepeatDifference && difference < least) {
            least = difference;
            chosen = c;
        }
    }
    if (chosen != best)
        return chosen;
    // A strong peak below that no series joins to the strongest: the one of
    // them that the partials repeat at better.
    for (size_t c = 0; c < candidates.size(); ++c) {
        const Candidate& candidate = candidates[c];
        if (candidate.d != 0 || candidate.over != 0 ||
            spectrum.amplitude(candidate.rootBin) < kStrongPeak * strongest)
            continue;
        const double difference = getPartialsDifference(candidate.root);
        if (difference < least) {
            least = difference;
            chosen = c;
        }
    }
    return chosen;
}

double HarmonicSum::readSoundingOctave(Spectrum& spectrum, FrequencyRefiner& refiner,
                                       const short* ring, int oldest, const Candidate& winner,
                                       int peak, double partial, double strongest,
                                       bool& decided) const
{
    // Whether something sounds at the root: its first partial, or a peak
    // within a semitone and a half (a swung or clustered fundamental).
    decided = false;
    bool rootSounds = (winner.series.found & 2) != 0;
    for (const Partial& p : partials)
        rootSounds = rootSounds || (p.position < winner.root * swung::kClusterSpan &&
                                    p.position > winner.root / swung::kClusterSpan);
    const bool belowRange = winner.root < spectrum.lowestBin();
    if ((rootSounds || winner.d == 1) && !belowRange)
        return 0;
    // Odd multiples of the root among the ring's partials: what its own
    // octave cannot explain.
    int odd = 0;
    for (const Partial& p : partials) {
        const long k = std::lround(p.position / winner.root);
        if (k >= 3 && k % 2 == 1 &&
            std::fabs(p.position - k * winner.root) <= Spectrum::reachAt(p.position))
            ++odd;
    }
    // Two notes (or a note and a stray) that no third plays, or a root below
    // the lowest note: the stronger of the strongest partial and the lowest
    // octave of the root that sounds, the lower of them at equal level. A
    // swing moves every partial together: one note.
    const double bin = partial / spectrum.binWidth();
    if (!belowRange && (odd >= 2 || !swung::isClearTone(spectrum, peak, bin)))
        return 0;
    for (int j = 1; j < 6; ++j) {
        const double at = winner.root * (1 << j);
        const Partial* octave = nullptr;
        for (const Partial& p : partials)
            if (std::fabs(p.position - at) <= Spectrum::reachAt(at))
                octave = &p;
        if (!octave)
            continue;
        decided = true;
        if (octave->bin == peak || strongest > kEqualShare * octave->amplitude ||
            bin < octave->position)
            return partial;
        return refiner.getFrequency(ring, oldest, octave->bin);
    }
    decided = belowRange;
    return belowRange ? partial : 0;
}

HarmonicSum::Outcome HarmonicSum::find(Spectrum& spectrum, FrequencyRefiner& refiner,
                                       const short* ring, int oldest, int peak, double partial,
                                       double roughness, bool noteUnderHum)
{
    underHum = noteUnderHum;
    const double bin = partial / spectrum.binWidth();
    const Least least{kLeastPartial * spectrum[peak], Spectrum::kPartialProminence * roughness};
    const int lowestBin = spectrum.lowestBin();
    // Amplitudes, not bin magnitudes, are weighed: a partial between two
    // bins loses up to a third of its magnitude, and a hum on a bin's centre
    // would outweigh it.
    const double strongest = spectrum.amplitude(peak);
    listPartials(spectrum, peak, least);
    unexplainedTop = 1.5 * bin + Spectrum::reachAt(1.5 * bin);
    strongestOnMains = hum::getMainsHarmonic(partial) > 0;
    // Candidates: the strongest partial divided by 1 .. kMaxHarmonic (down to
    // half the lowest fundamental: read then at an octave that sounds), every
    // peak below half of it at its own position (the first partial of a
    // series that may be stretched), and a half and a third of the lowest
    // partial (a far harmonic number over no fundamental).
    candidates.clear();
    for (int d = 1; d <= kMaxHarmonic && bin / d >= 0.5 * lowestBin; ++d)
        candidates.push_back(
            {bin / d, getSeries(spectrum, bin / d, peak, strongest, least), d, -1, 0});
    int lowestPartial = -1;
    for (const Partial& p : partials) {
        if (p.position >= 0.5 * bin)
            break;
        if (lowestPartial < 0)
            lowestPartial = p.bin;
        // A root where the strongest partial divided by its number lies is
        // that candidate's series again.
        const long d = std::lround(bin / p.position);
        if (d <= kMaxHarmonic && std::fabs(bin / d - p.position) <= stretched::kStretchedBins)
            continue;
        candidates.push_back(
            {p.position, getSeries(spectrum, p.position, peak, strongest, least), 0, p.bin, 0});
    }
    if (lowestPartial >= 0) {
        const double position = spectrum.position(lowestPartial);
        for (int m = 2; m <= 3; ++m) {
            const double root = position / m;
            const long d = std::lround(bin / root);
            if (root < lowestBin ||
                (d <= kMaxHarmonic && std::fabs(bin / d - root) <= Spectrum::reachAt(root)))
                continue;
            candidates.push_back(
                {root, getSeries(spectrum, root, peak, strongest, least), 0, lowestPartial, m});
        }
    }
    // The harmonic sum's choice: the series that scores highest and holds
    // the strongest partial; the strongest alone wins every tie.
    size_t best = 0;
    for (size_t c = 1; c < candidates.size(); ++c)
        if (candidates[c].series.hasStrongest &&
            candidates[c].series.score > candidates[best].series.score)
            best = c;
    // The second view: the period the ring's partials repeat at.
    const size_t chosen = choosePeriod(spectrum, best, strongest);
    const Candidate& winner = candidates[chosen];
    const PitchRule rule = chosen != best ? PitchRule::Period : PitchRule::HarmonicSum;
    bool octave = false;
    const double sounding = readSoundingOctave(spectrum, refiner, ring, oldest, winner, peak,
                                               partial, strongest, octave);
    // The strongest partial itself: read as the strongest alone is (it may
    // be a swing's or a cluster's).
    if (octave)
        return {sounding == partial ? 0 : sounding, PitchRule::SoundingOctave};
    if (winner.d == 0) {
        const double own = refiner.getFrequency(ring, oldest, winner.rootBin);
        return {winner.over > 0 ? own / winner.over : own,
                winner.over > 0 ? rule : PitchRule::StretchedRoot};
    }
    if (winner.d > 1) {
        const std::optional<double> own = stretched::read(spectrum, refiner, ring, oldest,
                                                          winner.series.rootBin, winner.root, bin);
        return own ? Outcome{*own, PitchRule::StretchedRoot} : Outcome{partial / winner.d, rule};
    }
    return {0, PitchRule::StrongestPartial};
}

} // namespace pitch
