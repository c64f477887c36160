// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/pitchfinder.h"

#include "analysis/dspmanager.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {
// Bins on each side of the strongest one, past its own lobe, whose median is
// the floor it must stand above: wide enough to reach past a low note's
// neighbouring partials. The lobe left out is kLobeBins or kLobeShare of the
// peak's frequency, so that a high partial's vibrato does not raise it.
constexpr int kFloorReach = 48;
// The fewest bins below the peak whose median may stand for the floor.
constexpr int kMinSideBins = 8;
// Bins on each side of a peak that its own main lobe fills.
constexpr int kLobeBins = 2;
// A partial other than the strongest counts when it is a local maximum this
// many times the roughness around the strongest: the lower quartile of the
// steps between neighbouring bins, 0.29 of white noise's Rayleigh scale, so
// that one noise bin in 40000 reaches it. The leakage of stronger partials
// is smooth: it hardly adds to the roughness, and makes no local maximum of
// its own.
constexpr double kPartialProminence = 16.0;
// It must also stand this many times above its shoulders, the bins past its
// own lobe up to kShoulderLobes lobes (at most a third of a harmonic
// spacing) away: a ripple on a stronger partial's skirt, or one crest of a
// broad rough hump, does not, and a partial farther off is not in the way.
// Its lobe spans kLobeBins + 1, or kLobeShare of its frequency where vibrato
// smears it.
constexpr double kShoulderContrast = 1.2;
constexpr int kShoulderLobes = 3;
constexpr double kLobeShare = 0.02;
// Where a partial is sought: within this share of its expected frequency
// (a quarter of a semitone) or kMinReachBins, whichever is wider, in whole
// bins inside that reach (a wider window lets a low note's own fundamental
// pass for the one of a lower, wrong harmonic number).
constexpr double kReachShare = 0.015;
constexpr double kMinReachBins = 1.5;
// A fundamental this strong (relative to the strongest partial) is taken on
// its own evidence.
constexpr double kStrongFundamental = 0.3;
// A weaker one, down to kWeakFundamental, needs kHarmonicShare of the
// partials around the strongest that are not its multiples, each at least
// kWeakFundamental too.
constexpr double kWeakFundamental = 0.02;
constexpr double kHarmonicShare = 0.6;
// A strong fundamental taken on its own evidence must also lie where the
// strongest partial puts it: within this many bins (or this share of its
// frequency, whichever is wider) of the partial divided by d. Mains hum at
// 50 or 60 Hz lies 20 cents or more from most notes' subharmonics (0.3 bins
// at 50 Hz); a clean fundamental's peak, read from its two largest bins, lies
// within a few hundredths of a bin.
constexpr double kPositionBins = 0.2;
constexpr double kPositionShare = 0.004;
// Mains hum comes with its own 2nd and 3rd harmonics (kHumHarmonics in all).
// Past the 3rd harmonic number those are two of the partials 2 .. 2d - 1 that
// are not multiples of d, and all that a hum shows there: a strong
// fundamental in place must also show kHumHarmonics of them. A clarinet's E5
// has its 11th subharmonic 2 cents from 60 Hz, and the hum passed for its
// fundamental; the sound font's notes whose fundamental is taken this way
// show 4 or more (of 4 to 13 sought).
constexpr int kHumHarmonics = 3;
// A stiff string's partials run sharp: the k-th lies at k f0 sqrt(1 + B k^2).
// B up to this is sought (a low piano string's is some 1e-4 to 3e-4: its
// 13th partial near 13.3 times the fundamental), so the fundamental may lie
// up to sqrt(1 + B d^2) below the strongest partial divided by d.
constexpr double kMaxStretch = 6e-4;
// A fundamental this far (bins) below the partial divided by d is read at
// its own position: 0.05 bins is 3.5 cents at A0, more than a clean
// fundamental's peak strays.
constexpr double kStretchedBins = 0.05;
// With no fundamental to be seen, the strongest partial's d is still taken
// up to kMaxSeriesHarmonic when every partial 2 .. 2d - 1 that is not a
// multiple of d (for d = 2: the 3rd, 5th and 7th, kOctaveSeriesLast) stands
// at kSeriesPartial of it or more: a low plucked string whose body passes
// almost none of its fundamental.
constexpr int kMaxSeriesHarmonic = 6;
constexpr int kOctaveSeriesLast = 7;
constexpr double kSeriesPartial = 0.1;
// The strongest partial read as its own fundamental may not be one clear tone:
// a low pizzicato sample holds two or three components up to a semitone
// apart where its fundamental lies, each strongest in turn, while its partials
// above stand where the played note puts them. It is one clear tone when its
// two largest bins put it within kClearBins of its refined frequency (a
// steady tone's lie within a few hundredths of a bin) and no other peak
// within kClusterSpan (a semitone and a half) of it reaches kRivalShare of
// it. When it is not, the strongest peak within kClusterSpan of its octave,
// at kSeriesPartial of it or more, decides: lying outside the reach of twice
// the partial, it is taken for the 2nd partial of the fundamental when more
// of the partials 2 .. kClusterLast stand where that fundamental puts them
// than where the strongest partial does.
constexpr double kClearBins = 0.1;
constexpr double kClusterSpan = 1.0905;
constexpr double kRivalShare = 0.3;
constexpr int kClusterLast = 6;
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
// An offset that steps within the ring (a note's start or end on a signal
// with an offset) leaks a rectangle's spectrum: at bin k at most
// |step| / (points sin(pi k / points)) of the transform's magnitude, with
// ripples whose crests pass for partials. A partial must stand kStepContrast
// times above that bound; the step is the spread of the means of the ring's
// kStepParts parts (a tone's own share of a part's mean is small: a fifth
// of its amplitude at 25 Hz, where the bound is a sixteenth of its peak).
constexpr double kStepContrast = 2.0;
constexpr int kStepParts = 8;
constexpr double kPi = 3.14159265358979323846;

using std::size_t;
} // namespace

PitchFinder::PitchFinder(int points, double sampleRate)
    : points(points), bins(points / 2), binWidth(sampleRate / points), refiner(points, sampleRate)
{
    around.reserve(size_t(2 * kFloorReach));
    hann.resize(size_t(kLevelSamples));
    for (int n = 0; n < kLevelSamples; ++n)
        hann[size_t(n)] = 0.5 * (1 - std::cos(2 * kPi * n / (kLevelSamples - 1)));
    steps.reserve(size_t(2 * kFloorReach));
}

PitchFinder::Floor PitchFinder::getFloorAround(const double* magnitudes, int peak)
{
    around.clear();
    steps.clear();
    const int lobe = std::max(kLobeBins, int(kLobeShare * peak));
    const int first = std::max(1, peak - lobe - kFloorReach);
    const int last = std::min(bins - 1, peak + lobe + kFloorReach);
    for (int k = first; k <= last; ++k) {
        if (std::abs(k - peak) <= lobe)
            continue;
        around.push_back(magnitudes[k]);
        if (k < last && std::abs(k + 1 - peak) > lobe)
            steps.push_back(std::fabs(magnitudes[k + 1] - magnitudes[k]));
    }
    if (around.empty() || steps.empty())
        return {0.0, 0.0};
    // The bins below the peak come first. Where they reach down to the
    // bottom of the spectrum (a peak under some 100 Hz) and alone stand
    // higher, the peak sits on the skirt of a rumble that rises toward 0 Hz:
    // their median is the floor.
    const std::ptrdiff_t below = std::max(0, peak - lobe - first);
    double lower = 0;
    if (first == 1 && below >= kMinSideBins) {
        const auto lowerMiddle = around.begin() + below / 2;
        std::nth_element(around.begin(), lowerMiddle, around.begin() + below);
        lower = *lowerMiddle;
    }
    const auto middle = around.begin() + std::ptrdiff_t(around.size() / 2);
    std::nth_element(around.begin(), middle, around.end());
    const auto step = steps.begin() + std::ptrdiff_t(steps.size() / 4);
    std::nth_element(steps.begin(), step, steps.end());
    return {std::max(*middle, lower), *step};
}

double PitchFinder::getRoughnessAround(const double* magnitudes, int peak)
{
    steps.clear();
    const int first = std::max(1, peak - kFloorReach / 2);
    const int last = std::min(bins - 1, peak + kFloorReach / 2);
    for (int k = first; k < last; ++k)
        if (std::abs(k - peak) > kLobeBins && std::abs(k + 1 - peak) > kLobeBins)
            steps.push_back(std::fabs(magnitudes[k + 1] - magnitudes[k]));
    if (steps.empty())
        return 0.0;
    const auto step = steps.begin() + std::ptrdiff_t(steps.size() / 4);
    std::nth_element(steps.begin(), step, steps.end());
    return *step;
}

int PitchFinder::findPeakNear(const double* magnitudes, double bin, double reach, Least least,
                              int valleyReach)
{
    const int first = std::max(valleyReach + 1, int(std::ceil(bin - reach)));
    const int last = std::min(bins - 1 - valleyReach, int(std::floor(bin + reach)));
    if (first > last)
        return -1;
    int best = first;
    for (int k = first + 1; k <= last; ++k)
        if (magnitudes[k] > magnitudes[best])
            best = k;
    const double top = magnitudes[best];
    if (top < magnitudes[best - 1] || top < magnitudes[best + 1] || top < least.level ||
        top < kStepContrast * stepLeak / std::sin(kPi * best / points))
        return -1;
    // Below the noise threshold taken around the strongest partial, where a
    // voice's vibrato may roughen the spectrum, it may still stand clear of
    // the noise around itself.
    if (top < least.noise && top < kPartialProminence * getRoughnessAround(magnitudes, best))
        return -1;
    // A partial stands above its shoulders, the bins past its own lobe;
    // a ripple on the skirt of a stronger partial, or one crest of a broad
    // rough hump, does not.
    const int lobe = std::max(kLobeBins + 1, int(kLobeShare * best));
    double shoulder = 0;
    const int shoulderReach = std::min(valleyReach, kShoulderLobes * lobe);
    for (int k = lobe + 1; k <= shoulderReach; ++k)
        shoulder = std::max({shoulder, magnitudes[best - k], magnitudes[best + k]});
    return top >= kShoulderContrast * shoulder ? best : -1;
}

double PitchFinder::getPeakPosition(const double* magnitudes, int peak)
{
    // For a tone between bins k and k + 1 of an unwindowed transform the
    // magnitudes fall as |sinc|: |X(k + 1)| / (|X(k)| + |X(k + 1)|) is its
    // offset from k.
    const double side = std::max(magnitudes[peak - 1], magnitudes[peak + 1]);
    const double offset = side / (magnitudes[peak] + side);
    return magnitudes[peak + 1] >= magnitudes[peak - 1] ? peak + offset : peak - offset;
}

int PitchFinder::countPartials(const double* magnitudes, double fundamental, int d, double stretch,
                               Least least, int valleyReach, int& sought, int last)
{
    // Partial k of a string of stiffness B lies at k f0 sqrt(1 + B k^2), and
    // the fundamental `fundamental` itself at f0 sqrt(1 + B).
    const double base = fundamental / std::sqrt(1 + stretch);
    int found = 0;
    sought = 0;
    for (int k = 2; k <= (last > 0 ? last : 2 * d - 1); ++k) {
        if (k % d == 0)
            continue;
        const double at = stretch > 0 ? k * base * std::sqrt(1 + stretch * k * k) : k * fundamental;
        if (at + kMinReachBins + valleyReach >= bins - 1)
            break;
        ++sought;
        if (findPeakNear(magnitudes, at, reachAt(at), least, valleyReach) >= 0)
            ++found;
    }
    return found;
}

double PitchFinder::reachAt(double bin)
{
    return std::max(kMinReachBins, kReachShare * bin);
}

int PitchFinder::valleyReachAt(double bin)
{
    return std::max(kLobeBins + 1, int(bin / 3));
}

double PitchFinder::getFundamental(const double* magnitudes, const short* ring, int oldest,
                                   int peak, double partial, double strongest, double roughness)
{
    const double bin = partial / binWidth;
    const Least least{kWeakFundamental * strongest, kPartialProminence * roughness};
    const Least series{kSeriesPartial * strongest, kPartialProminence * roughness};
    for (int d = kMaxFarHarmonic; d >= 2; --d) {
        const double nominal = bin / d;
        if (nominal * binWidth < kLowestFundamental)
            continue;
        const int valleyReach = valleyReachAt(nominal);
        // A stiff string's fundamental lies up to sqrt(1 + B d^2) below the
        // partial divided by d: the window reaches down that far.
        const double lowest = nominal / std::sqrt(1 + kMaxStretch * d * d);
        const double from = lowest - reachAt(lowest), to = nominal + reachAt(nominal);
        const int root =
            findPeakNear(magnitudes, 0.5 * (from + to), 0.5 * (to - from), least, valleyReach);
        int sought = 0;
        if (root < 0) {
            // No fundamental to be seen: the whole series below and between
            // the strongest partial's multiples must stand out instead.
            // An octave strongest (a low piano string's 2nd partial over no
            // fundamental) has only the 3rd between: the 5th and 7th too.
            const int last = d == 2 ? kOctaveSeriesLast : 2 * d - 1;
            if (d > kMaxSeriesHarmonic ||
                countPartials(magnitudes, nominal, d, 0.0, series, valleyReach, sought, last) <
                    sought ||
                sought < 2)
                continue;
            return partial / d;
        }
        const bool strong = magnitudes[root] >= kStrongFundamental * strongest;
        const double position = getPeakPosition(magnitudes, root);
        const double tolerance = std::max(kPositionBins, kPositionShare * nominal);
        const bool inPlace = std::fabs(position - nominal) <= tolerance;
        // A stiff string's fundamental lies below the partial divided by d,
        // by as much as the stretch its partials show; the reading is then
        // the fundamental's own frequency, not the partial's share.
        const bool stretched = position < nominal - tolerance && position >= lowest - tolerance;
        const auto fundamental = [&] {
            return position < nominal - kStretchedBins && position >= lowest - tolerance
                       ? refiner.getFrequency(ring, oldest, root)
                       : partial / d;
        };
        const auto beyondHum = [&] {
            int between = 0;
            return d <= kHumHarmonics || countPartials(magnitudes, nominal, d, 0.0, least,
                                                       valleyReach, between) >= kHumHarmonics;
        };
        if (d <= kMaxHarmonic && strong && inPlace && beyondHum())
            return partial / d;
        // Past kMaxHarmonic the candidates of neighbouring d lie closer
        // together than a partial's reach: the fundamental must lie where
        // this d puts it, or be strong and nearer to this candidate than to
        // the next ones; the harmonic series must join it to the strongest
        // partial in any case.
        const bool nearest = strong && std::lround(bin / position) == d;
        if (d <= kMaxHarmonic || inPlace || nearest) {
            const int found =
                countPartials(magnitudes, nominal, d, 0.0, least, valleyReach, sought);
            if (sought > 0 && found >= kHarmonicShare * sought)
                return fundamental();
        }
        // The same share of the partials must lie where the fundamental's
        // stretch puts them: 1 + B d^2 = (1 + B) ratio^2.
        if (!stretched)
            continue;
        const double ratio = bin / (d * position);
        const double stretch = (ratio * ratio - 1) / (double(d) * d - ratio * ratio);
        const int found =
            countPartials(magnitudes, position, d, stretch, least, valleyReach, sought);
        if (sought > 0 && found >= kHarmonicShare * sought)
            return fundamental();
    }
    return getClusterFundamental(magnitudes, ring, oldest, peak, partial, strongest, least);
}

double PitchFinder::getClusterFundamental(const double* magnitudes, const short* ring, int oldest,
                                          int peak, double partial, double strongest, Least least)
{
    const double bin = partial / binWidth;
    const double octave = 2 * bin;
    const double wide = (kClusterSpan - 1) * octave;
    if (peak + 1 >= bins || octave + wide >= bins - 1)
        return partial;
    if (std::fabs(getPeakPosition(magnitudes, peak) - bin) <= kClearBins) {
        // Its lobe alone falls away from it on both sides: a local maximum
        // two bins off or more is another component.
        const int first = std::max(1, int(std::ceil(bin / kClusterSpan)));
        const int last = std::min(bins - 2, int(std::floor(bin * kClusterSpan)));
        bool rival = false;
        for (int k = first; k <= last && !rival; ++k)
            rival = std::abs(k - peak) >= 2 && magnitudes[k] >= kRivalShare * strongest &&
                    magnitudes[k] >= magnitudes[k - 1] && magnitudes[k] >= magnitudes[k + 1];
        if (!rival)
            return partial;
    }
    const int valleyReach = valleyReachAt(bin);
    const int second = findPeakNear(magnitudes, octave, wide,
                                    Least{kSeriesPartial * strongest, least.noise}, valleyReach);
    if (second < 0)
        return partial;
    // Where the octave stands, the strongest partial's series is the
    // fundamental's: nothing to compare.
    const double fundamental = 0.5 * getPeakPosition(magnitudes, second);
    if (std::fabs(2 * fundamental - octave) <= reachAt(octave))
        return partial;
    // Partials 2 .. kClusterLast, none of them a multiple of kClusterLast + 1.
    int sought = 0;
    const int forOctave = countPartials(magnitudes, fundamental, kClusterLast + 1, 0.0, least,
                                        valleyReach, sought, kClusterLast);
    const int forPartial = countPartials(magnitudes, bin, kClusterLast + 1, 0.0, least, valleyReach,
                                         sought, kClusterLast);
    return forOctave > forPartial ? 0.5 * refiner.getFrequency(ring, oldest, second) : partial;
}

template <typename Visit>
void PitchFinder::visitInTimeOrder(const short* ring, int oldest, int from, int count, Visit visit)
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

double PitchFinder::getLevelDbfs(const short* ring, int oldest)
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

double PitchFinder::getChangeDb(const short* ring, int oldest, double frequency)
{
    // The tone's amplitude over the ring's oldest and newest kLevelSamples,
    // each through a Hann window: neither the tone's image nor an offset
    // (one that steps within the ring) sways it.
    const double w = 2 * kPi * frequency / (binWidth * points);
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

double PitchFinder::getStepLeak(const short* ring, int oldest)
{
    const int part = points / kStepParts;
    double lowest = 0, highest = 0;
    for (int p = 0; p < kStepParts; ++p) {
        long sum = 0;
        visitInTimeOrder(ring, oldest, p * part, part, [&](int, short s) { sum += s; });
        const double mean = double(sum) / part;
        lowest = p == 0 ? mean : std::min(lowest, mean);
        highest = p == 0 ? mean : std::max(highest, mean);
    }
    return (highest - lowest) / points;
}

double PitchFinder::getFrequency(const double* magnitudes, const short* ring, int oldest)
{
    // Bin 0 holds the ring's mean: an offset, never a tone; nor is anything
    // below the lowest fundamental sought, where an offset's step and a
    // room's rumble lie.
    const int lowestBin = std::min(bins - 1, int(std::ceil(kLowestFundamental / binWidth)));
    const int peak = lowestBin + DSPManager::getMaxima(const_cast<double*>(magnitudes + lowestBin),
                                                       2 * (bins - lowestBin));
    const double strongest = magnitudes[peak];
    const Floor floor = getFloorAround(magnitudes, peak);
    if (!(strongest > kToneProminence * floor.median))
        return 0.0;
    stepLeak = getStepLeak(ring, oldest);
    // The bin's centre is 1.95 Hz coarse; refine it to a fraction of a bin.
    const double partial = refiner.getFrequency(ring, oldest, peak);
    const double frequency =
        getFundamental(magnitudes, ring, oldest, peak, partial, strongest, floor.roughness);
    if (!(frequency >= kLowestFundamental))
        return 0.0;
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
    return diedAway || change < -kDyingDb ? 0.0 : frequency;
}
