// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/pitch/levelfloor.h"

#include "analysis/pitch/spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace pitch {
namespace {
// The level floor: a ring whose newest kLevelSamples lie under it (RMS
// against a full-scale sine's) shows no tone that has fallen there from
// above it, until another note (kOtherNote away) rises kRisingDb there or
// the sound comes back above the floor; a tone that began under the floor
// is shown while it is not dying away, its strongest partial no weaker over
// the ring's newest kLevelSamples than kDyingDb under its oldest (0.384 s
// before: a string dying at 2 dB a second falls 0.77 dB). Only the first is
// remembered from ring to ring: a tone as quiet as the room's noise may
// seem to dip in one ring and not in the next.
constexpr double kLevelFloorDbfs = -60.0;
constexpr int kLevelSamples = 1024;
constexpr double kDyingDb = 0.75;
constexpr double kRisingDb = 6.0;
// Semitones: the strings of one piano note beat, swinging its level by 10 dB
// or more; only another note's rise is a new note.
constexpr double kOtherNote = 0.5;
constexpr double kFullScaleRms = 32768.0 / 1.4142135623730951;
} // namespace

LevelFloor::LevelFloor(int points, double sampleRate) : points(points), sampleRate(sampleRate)
{
    hann.resize(std::size_t(kLevelSamples));
    for (int n = 0; n < kLevelSamples; ++n)
        hann[std::size_t(n)] = 0.5 * (1 - std::cos(2 * kPi * n / (kLevelSamples - 1)));
}

template <typename Visit>
void LevelFloor::visitInTimeOrder(const short* ring, int oldest, int from, int count,
                                  Visit visit) const
{
    // Samples `from` .. `from + count` of the ring in time order, the oldest
    // being 0: at most two runs of storage.
    const int start = (oldest + from) % points;
    const int first = std::min(count, points - start);
    for (int n = 0; n < first; ++n)
        visit(n, ring[start + n]);
    for (int n = first; n < count; ++n)
        visit(n, ring[n - first]);
}

double LevelFloor::getLevelDbfs(const short* ring, int oldest) const
{
    double sum = 0, squares = 0;
    visitInTimeOrder(ring, oldest, points - kLevelSamples, kLevelSamples, [&](int, short s) {
        sum += s;
        squares += double(s) * s;
    });
    const double mean = sum / kLevelSamples;
    const double rms = std::sqrt(std::max(0.0, squares / kLevelSamples - mean * mean));
    return rms > 0 ? 20 * std::log10(rms / kFullScaleRms)
                   : -std::numeric_limits<double>::infinity();
}

double LevelFloor::getChangeDb(const short* ring, int oldest, double frequency) const
{
    // The tone's amplitude over the ring's oldest and newest kLevelSamples,
    // each through a Hann window: neither the tone's image nor an offset
    // (one that steps within the ring) sways it.
    const double w = 2 * kPi * frequency / sampleRate;
    double amplitude[2];
    for (int part = 0; part < 2; ++part) {
        double re = 0, im = 0;
        visitInTimeOrder(ring, oldest, part * (points - kLevelSamples), kLevelSamples,
                         [&](int n, short s) {
                             const double x = s * hann[std::size_t(n)];
                             re += x * std::cos(w * n);
                             im -= x * std::sin(w * n);
                         });
        amplitude[part] = std::hypot(re, im);
    }
    if (!(amplitude[0] > 0) || !(amplitude[1] > 0))
        return amplitude[1] > amplitude[0] ? kRisingDb : -kDyingDb - 1;
    return 20 * std::log10(amplitude[1] / amplitude[0]);
}

double LevelFloor::apply(const short* ring, int oldest, double frequency, double partial,
                         PitchRule& rule)
{
    if (getLevelDbfs(ring, oldest) >= kLevelFloorDbfs) {
        diedAway = false;
        heardAbove = true;
        return frequency;
    }
    // Under the floor: a tone that has fallen there from above it is a note
    // that has ended, until another note rises there; one that began
    // there is read while it is not dying away.
    const double change = getChangeDb(ring, oldest, partial);
    if (change >= kRisingDb && std::fabs(12 * std::log2(frequency / diedAt)) >= kOtherNote)
        diedAway = false;
    else if (heardAbove) {
        diedAway = true;
        diedAt = frequency;
    }
    heardAbove = false;
    if (diedAway) {
        rule = PitchRule::EndedNote;
        return 0.0;
    }
    if (change < -kDyingDb) {
        rule = PitchRule::LevelFloor;
        return 0.0;
    }
    return frequency;
}

} // namespace pitch
