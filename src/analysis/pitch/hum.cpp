// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/pitch/hum.h"

#include "analysis/pitch/harmonicsum.h"
#include "analysis/pitch/tonegate.h"

#include <algorithm>
#include <cmath>

namespace pitch::hum {
namespace {
// Mains hum, 50 or 60 Hz within kMainsCents, with its harmonics up to
// kHumHarmonics, is no note: when the strongest partial is one of them and
// the ring holds a peak that is none, that peak's series is the note.
constexpr double kMainsHz[] = {50.0, 60.0};
constexpr double kMainsCents = 15.0;
constexpr int kHumHarmonics = 5;
// A peak of the hum or of the note counts at this share of the strongest,
// as a partial of any series does.
constexpr double kLeastShare = HarmonicSum::kLeastPartial;

bool isHum(Spectrum& spectrum, int peak, double partial, double roughness)
{
    // A tone on a harmonic of the mains is the hum's when the mains itself
    // is there too and its series ends with the hum's harmonics: a note on
    // the mains goes on with its next partial.
    const double mains = getMainsHarmonic(partial);
    if (!(mains > 0))
        return false;
    const Least least{kLeastShare * spectrum[peak], Spectrum::kPartialProminence * roughness};
    const double at = mains / spectrum.binWidth(), next = (kHumHarmonics + 1) * at;
    const int reach = Spectrum::valleyReachAt(at);
    return (std::fabs(at - peak) <= Spectrum::kLobeBins ||
            spectrum.findPeakNear(at, Spectrum::reachAt(at), least, reach) >= 0) &&
           spectrum.findPeakNear(next, Spectrum::reachAt(next), least, reach) < 0;
}
} // namespace

double getMainsHarmonic(double frequency)
{
    for (const double mains : kMainsHz)
        for (int h = 1; h <= kHumHarmonics; ++h)
            if (std::fabs(1200 * std::log2(frequency / (h * mains))) <= kMainsCents)
                return mains;
    return 0;
}

int findNoteUnderHum(Spectrum& spectrum, int peak, double partial, double roughness)
{
    if (!isHum(spectrum, peak, partial, roughness))
        return -1;
    const Least least{kLeastShare * spectrum[peak], Spectrum::kPartialProminence * roughness};
    int note = -1;
    for (int k = std::max(spectrum.lowestBin(), Spectrum::kLobeBins + 1); k < spectrum.bins() - 2;
         ++k) {
        if ((note >= 0 && spectrum[k] <= spectrum[note]) || spectrum[k] < spectrum[k - 1] ||
            spectrum[k] < spectrum[k + 1] ||
            getMainsHarmonic(spectrum.position(k) * spectrum.binWidth()) > 0)
            continue;
        // It is a tone of its own, standing above the floor around it as the
        // tone gate asks, and a partial's peak.
        if (spectrum.findPeakNear(k, 0, least, Spectrum::valleyReachAt(k)) == k &&
            standsAsTone(spectrum, k))
            note = k;
    }
    return note;
}

} // namespace pitch::hum
