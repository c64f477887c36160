// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/pitchfinder.h"

#include "analysis/dspmanager.h"
#include "analysis/pitch/cluster.h"
#include "analysis/pitch/hum.h"
#include "analysis/pitch/swungpartial.h"

#include <algorithm>

const char* getRuleName(PitchRule rule)
{
    switch (rule) {
    case PitchRule::NoTone:
        return "no tone";
    case PitchRule::StrongestPartial:
        return "strongest partial";
    case PitchRule::HarmonicSum:
        return "harmonic sum";
    case PitchRule::StretchedRoot:
        return "stretched root";
    case PitchRule::Period:
        return "period";
    case PitchRule::SoundingOctave:
        return "sounding octave";
    case PitchRule::SwungPartial:
        return "swung partial";
    case PitchRule::Cluster:
        return "cluster";
    case PitchRule::Hum:
        return "hum";
    case PitchRule::LevelFloor:
        return "level floor";
    case PitchRule::EndedNote:
        return "ended note";
    }
    return "?";
}

PitchFinder::PitchFinder(int points, double sampleRate)
    : spectrum(points, sampleRate), refiner(points, sampleRate), harmonicSum(points / 2),
      levelFloor(points, sampleRate)
{}

double PitchFinder::getFundamental(const short* ring, int oldest, int peak, double partial,
                                   double roughness, bool underHum)
{
    const pitch::HarmonicSum::Outcome outcome =
        harmonicSum.find(spectrum, refiner, ring, oldest, peak, partial, roughness, underHum);
    rule = outcome.rule;
    if (outcome.frequency > 0)
        return outcome.frequency;
    // The strongest partial alone: itself when it is one clear tone; else a
    // swing's mean, or a cluster's fundamental from its octave.
    const double bin = partial / spectrum.binWidth();
    if (pitch::swung::isClearTone(spectrum, peak, bin))
        return partial;
    if (const std::optional<double> swung = pitch::swung::read(spectrum, peak, partial)) {
        rule = PitchRule::SwungPartial;
        return *swung;
    }
    const pitch::Least least{pitch::HarmonicSum::kLeastPartial * spectrum[peak],
                             pitch::Spectrum::kPartialProminence * roughness};
    const double cluster = pitch::cluster::read(spectrum, refiner, ring, oldest, peak, partial,
                                                spectrum[peak], least);
    if (cluster > 0) {
        rule = PitchRule::Cluster;
        return cluster;
    }
    return partial;
}

double PitchFinder::getFrequency(const double* magnitudes, const short* ring, int oldest)
{
    // Bin 0 holds the ring's mean: an offset, never a tone; nor is anything
    // below the lowest fundamental sought, where an offset's step and a
    // room's rumble lie.
    rule = PitchRule::NoTone;
    spectrum.setRing(magnitudes);
    const int bins = spectrum.bins();
    const int lowestBin = std::min(bins - 1, spectrum.lowestBin());
    int peak = lowestBin + DSPManager::getMaxima(const_cast<double*>(magnitudes + lowestBin),
                                                 2 * (bins - lowestBin));
    pitch::Spectrum::Floor floor = spectrum.floorAround(peak);
    if (!(magnitudes[peak] > kToneProminence * floor.median))
        return 0.0;
    // The bin's centre is 1.95 Hz coarse; refine it to a fraction of a bin.
    double partial = refiner.getFrequency(ring, oldest, peak);
    const int note = pitch::hum::findNoteUnderHum(spectrum, peak, partial, floor.roughness);
    if (note >= 0) {
        peak = note;
        floor = spectrum.floorAround(peak);
        partial = refiner.getFrequency(ring, oldest, peak);
    }
    double frequency = getFundamental(ring, oldest, peak, partial, floor.roughness, note >= 0);
    if (note >= 0)
        rule = PitchRule::Hum;
    if (!(frequency >= kLowestFundamental)) {
        rule = PitchRule::NoTone;
        return 0.0;
    }
    return levelFloor.apply(ring, oldest, frequency, partial, rule);
}
