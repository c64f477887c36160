// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/pitchfinder.h"

#include "analysis/dspmanager.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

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
// A partial of a candidate's series counts when it reaches this share of
// the strongest partial (and stands clear of the noise, as above): a cello's
// low string passes 0.05 of its 3rd partial as its fundamental.
constexpr double kLeastPartial = 0.02;
// The harmonic sum: each partial a candidate fundamental puts below twice the
// strongest partial adds its amplitude (against the strongest's) when it is
// there, and costs this much when it is not. A subharmonic of a tone puts
// twice the partials where the tone has them, half of them missing; a tone
// over a stray below it explains the stray at this price and no more.
constexpr double kMissingCost = 0.4;
// A stiff string's partials run sharp: the k-th lies at k f0 sqrt(1 + B k^2)
// (with the fundamental itself at f0 sqrt(1 + B)). A low piano string's B is
// some 1e-4 to 3e-4: its 13th partial near 13.3 times the fundamental, its
// 40th a semitone and a half sharp. B is followed from the partials found, up
// to this.
constexpr double kMaxStretch = 6e-4;
// A fundamental found this far (bins) below the strongest partial divided by
// its number is a stiff string's, read at its own position: 0.05 bins is 3.5
// cents at A0, more than a clean fundamental's peak strays.
constexpr double kStretchedBins = 0.05;
// Mains hum, 50 or 60 Hz within kMainsCents, with its harmonics up to
// kHumHarmonics, is no note: when the strongest partial is one of them and
// the ring holds a peak that is none, that peak's series is the note.
constexpr double kMainsHz[] = {50.0, 60.0};
constexpr double kMainsCents = 15.0;
constexpr int kHumHarmonics = 5;
// With no fundamental to be seen, a partial stands for the cluster
// rule's octave at this share of the strongest.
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
// A ring repeats after a lag when the squared difference from itself there
// is under this share of its energy (YIN's own threshold): a swung violin's
// period leaves 0.05, a partial's period under the others 0.2 or more.
constexpr double kRepeatDifference = 0.1;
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
    roughnessAt.assign(size_t(bins), -1.0);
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
    const int last = std::min(bins - 2, int(std::floor(bin + reach)));
    if (first > last)
        return -1;
    int best = first;
    for (int k = first + 1; k <= last; ++k)
        if (magnitudes[k] > magnitudes[best])
            best = k;
    const double top = magnitudes[best];
    if (top < magnitudes[best - 1] || top < magnitudes[best + 1] || top < least.level)
        return -1;
    // Below the noise threshold taken around the strongest partial, where a
    // voice's vibrato may roughen the spectrum, it may still stand clear of
    // the noise around itself.
    if (top < least.noise) {
        // Asked again and again of the same bins by the candidate series:
        // kept for the ring being read.
        double& roughness = roughnessAt[size_t(best)];
        if (roughness < 0)
            roughness = getRoughnessAround(magnitudes, best);
        if (top < kPartialProminence * roughness)
            return -1;
    }
    // A partial stands above its shoulders, the bins past its own lobe;
    // a ripple on the skirt of a stronger partial, or one crest of a broad
    // rough hump, does not.
    const int lobe = std::max(kLobeBins + 1, int(kLobeShare * best));
    double shoulder = 0;
    const int shoulderReach = std::min(valleyReach, kShoulderLobes * lobe);
    // Near the top of the spectrum the shoulders above are cut short.
    for (int k = lobe + 1; k <= shoulderReach; ++k)
        shoulder = std::max(
            {shoulder, magnitudes[best - k], best + k < bins ? magnitudes[best + k] : 0.0});
    return top >= kShoulderContrast * shoulder ? best : -1;
}

double PitchFinder::getPeakPosition(const double* magnitudes, int peak)
{
    // For a tone between bins k and k + 1 of an unwindowed transform the
    // magnitudes fall as |sinc|: |X(k + 1)| / (|X(k)| + |X(k + 1)|) is its
    // offset from k. An edge bin (the top one, a tone near half the rate)
    // has no neighbour on one side to tell it by, and is taken as it lies.
    if (peak < 1 || peak >= bins - 1)
        return peak;
    const double side = std::max(magnitudes[peak - 1], magnitudes[peak + 1]);
    const double offset = side / (magnitudes[peak] + side);
    return magnitudes[peak + 1] >= magnitudes[peak - 1] ? peak + offset : peak - offset;
}

double PitchFinder::getPeakAmplitude(const double* magnitudes, int peak)
{
    // An unwindowed tone `offset` bins from a bin's centre leaves
    // |sinc(offset)| of its amplitude there.
    const double offset = std::fabs(getPeakPosition(magnitudes, peak) - peak);
    return offset > 0 ? magnitudes[peak] * kPi * offset / std::sin(kPi * offset) : magnitudes[peak];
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

PitchFinder::Series PitchFinder::getSeries(const double* magnitudes, double root, int strongestBin,
                                           double strongest, Least least)
{
    // Partials sought from the root up, below twice the strongest partial
    // (half a spacing short of it, so that the strongest partial's own
    // octave is not one of them when the strongest is the root). Each
    // partial found tells how far the series runs sharp: B is refitted from
    // all of them, by least squares on (k f / (k_found f1))^2 - 1 = B (k^2 - 1).
    const double top = 2 * strongestBin - 0.5 * root;
    Series series;
    double stretch = 0, moment = 0, weight = 0;
    for (int k = 1;; ++k) {
        const double at = k * root * std::sqrt((1 + stretch * k * k) / (1 + stretch));
        // The shoulders are looked at up to a third of the spacing, and no
        // farther than findPeakNear's own reach.
        const int lobe = std::max(kLobeBins + 1, int(kLobeShare * at));
        const int valleyReach = std::min(valleyReachAt(root), kShoulderLobes * lobe);
        if (at >= top)
            break;
        // A partial past the top of the spectrum cannot show that it is
        // there: it counts as missing, so that a weak peak near half of a
        // high tone does not pass for its fundamental on its own.
        int found = at - reachAt(at) >= bins - 2
                        ? -1
                        : findPeakNear(magnitudes, at, reachAt(at), least, valleyReach);
        // Under hum, the hum's harmonics belong to the hum: no partials of
        // the note read under it.
        if (found >= 0 && underHum &&
            getMainsHarmonic(getPeakPosition(magnitudes, found) * binWidth) > 0)
            found = -1;
        if (found < 0) {
            series.score -= kMissingCost;
            continue;
        }
        series.score += getPeakAmplitude(magnitudes, found) / strongest;
        series.hasStrongest = series.hasStrongest || found == strongestBin;
        if (k == 1) {
            series.rootBin = found;
            continue;
        }
        const double ratio = getPeakPosition(magnitudes, found) / (k * root);
        const double x = double(k) * k - 1;
        moment += (ratio * ratio - 1) * x;
        weight += x * x;
        stretch = std::clamp(moment / weight, 0.0, kMaxStretch);
    }
    return series;
}

std::optional<double> PitchFinder::getStretchedFundamental(const double* magnitudes,
                                                           const short* ring, int oldest,
                                                           int rootBin, double nominal,
                                                           double partialBin)
{
    // A string of stiffness B puts its fundamental f0 sqrt(1 + B) under the
    // d-th partial's share f0 sqrt(1 + B d^2): no farther than kMaxStretch
    // allows.
    const int d = int(std::lround(nominal > 0 ? partialBin / nominal : 1));
    const double lowest =
        nominal * std::sqrt((1 + kMaxStretch) / (1 + kMaxStretch * d * d)) - kStretchedBins;
    const double position = rootBin < 0 ? 0 : getPeakPosition(magnitudes, rootBin);
    if (rootBin < 0 || position >= nominal - kStretchedBins || position < lowest)
        return std::nullopt;
    return refiner.getFrequency(ring, oldest, rootBin);
}

double PitchFinder::getFundamental(const double* magnitudes, const short* ring, int oldest,
                                   int peak, double partial, double strongest, double roughness)
{
    // The harmonic sum over candidate fundamentals: the strongest partial
    // divided by 1 .. kMaxHarmonic, and every peak below half of it that is
    // the first partial of its own (perhaps stretched) series. The series
    // that scores highest, and holds the strongest partial, is the note; the
    // strongest partial read as its own fundamental wins every tie.
    const double bin = partial / binWidth;
    const Least least{kLeastPartial * strongest, kPartialProminence * roughness};
    const int lowestBin = int(std::ceil(kLowestFundamental / binWidth));
    // Amplitudes, not bin magnitudes, are weighed: a partial between two
    // bins loses up to a third of its magnitude, and a hum on a bin's centre
    // would outweigh it. The strongest partial alone, as its own
    // fundamental, scores itself.
    strongest = getPeakAmplitude(magnitudes, peak);
    double bestScore = 1.0;
    double fundamental = 0;
    for (int d = 2; d <= kMaxHarmonic && bin / d >= lowestBin; ++d) {
        const Series series = getSeries(magnitudes, bin / d, peak, strongest, least);
        if (series.hasStrongest && series.score > bestScore) {
            bestScore = series.score;
            fundamental =
                getStretchedFundamental(magnitudes, ring, oldest, series.rootBin, bin / d, bin)
                    .value_or(partial / d);
        }
    }
    // A stiff string's fundamental lies below the strongest partial divided
    // by its number: its own peak is the root, and the reading its own.
    int bestRoot = -1;
    for (int k = std::max(lowestBin, kLobeBins + 1); k < std::min(0.5 * bin, bins - 2.0); ++k) {
        if (magnitudes[k] < least.level || magnitudes[k] < magnitudes[k - 1] ||
            magnitudes[k] < magnitudes[k + 1])
            continue;
        // A root where the strongest partial divided by its number lies is
        // that candidate's series again, which wins a tie.
        const double position = getPeakPosition(magnitudes, k);
        const long d = std::lround(bin / position);
        if (d <= kMaxHarmonic && std::fabs(bin / d - position) <= kStretchedBins)
            continue;
        const Series series = getSeries(magnitudes, position, peak, strongest, least);
        if (series.hasStrongest && series.score > bestScore) {
            bestScore = series.score;
            bestRoot = k;
        }
    }
    if (bestRoot >= 0)
        return refiner.getFrequency(ring, oldest, bestRoot);
    if (fundamental > 0)
        return fundamental;
    if (isClearTone(magnitudes, peak, bin))
        return partial;
    const double swung = getSwungFrequency(magnitudes, peak, partial);
    if (swung == partial)
        return getClusterFundamental(magnitudes, ring, oldest, peak, partial, magnitudes[peak],
                                     least);
    // Swung partials smear into sidebands that stand as no peaks, where the
    // harmonic sum sees no series: the harmonic number is told by the ring
    // itself, as the first lag of d periods of the swung partial that
    // repeats it (a partial's own period, when it is not the fundamental's,
    // leaves the other partials out of step). None: the partial is the note.
    for (int d = 1; d <= kMaxHarmonic && swung / d >= kLowestFundamental; ++d)
        if (getPeriodDifference(magnitudes, d * binWidth * points / swung) < kRepeatDifference)
            return swung / d;
    return swung;
}

bool PitchFinder::isClearTone(const double* magnitudes, int peak, double bin)
{
    if (std::fabs(getPeakPosition(magnitudes, peak) - bin) > kClearBins)
        return false;
    // Its lobe alone falls away from it on both sides: a local maximum two
    // bins off or more is another component.
    const int first = std::max(1, int(std::ceil(bin / kClusterSpan)));
    const int last = std::min(bins - 2, int(std::floor(bin * kClusterSpan)));
    for (int k = first; k <= last; ++k)
        if (std::abs(k - peak) >= 2 && magnitudes[k] >= kRivalShare * magnitudes[peak] &&
            magnitudes[k] >= magnitudes[k - 1] && magnitudes[k] >= magnitudes[k + 1])
            return false;
    return true;
}

double PitchFinder::getSwungFrequency(const double* magnitudes, int peak, double partial)
{
    // A vibrato spreads a partial over sidebands at the vibrato's rate on
    // both sides of its mean, the strongest of them near a turn of the
    // swing: rivals within kClusterSpan above it and below. The power
    // centroid of the bins there that reach kRivalShare of its top is the
    // mean frequency over the ring, which follows the note. Rivals on one
    // side only are other tones (a stray, a cluster's components).
    const double bin = partial / binWidth, least = kRivalShare * magnitudes[peak];
    const int first = std::max(1, int(std::ceil(bin / kClusterSpan)));
    const int last = std::min(bins - 2, int(std::floor(bin * kClusterSpan)));
    int below = 0, above = 0;
    double power = 0, moment = 0;
    for (int k = first; k <= last; ++k) {
        if (magnitudes[k] < least)
            continue;
        if (std::abs(k - peak) >= 2 && magnitudes[k] >= magnitudes[k - 1] &&
            magnitudes[k] >= magnitudes[k + 1])
            ++(k < peak ? below : above);
        power += magnitudes[k] * magnitudes[k];
        moment += magnitudes[k] * magnitudes[k] * k;
    }
    return below == 0 || above == 0 ? partial : moment / power * binWidth;
}

double PitchFinder::getPeriodDifference(const double* magnitudes, double lag)
{
    // sum (x[t] - x[t + lag])^2 / sum (x[t]^2 + x[t + lag]^2) over the ring
    // taken round, x less its mean: 1 - r(lag) / r(0), with the
    // autocorrelation r(lag) = sum |X_k|^2 cos(2 pi k lag / points) from the
    // ring's own spectrum, exact at any fractional lag. The cosines are
    // turned on from bin to bin.
    const double w = 2 * kPi * lag / points;
    const double stepRe = std::cos(w), stepIm = std::sin(w);
    double re = stepRe, im = stepIm, power = 0, correlation = 0;
    for (int k = 1; k < bins; ++k) {
        const double p = magnitudes[k] * magnitudes[k];
        power += p;
        correlation += p * re;
        const double next = re * stepRe - im * stepIm;
        im = re * stepIm + im * stepRe;
        re = next;
    }
    return power > 0 ? 1 - correlation / power : 1.0;
}

double PitchFinder::getClusterFundamental(const double* magnitudes, const short* ring, int oldest,
                                          int peak, double partial, double strongest, Least least)
{
    const double bin = partial / binWidth;
    const double octave = 2 * bin;
    const double wide = (kClusterSpan - 1) * octave;
    if (peak + 1 >= bins || octave + wide >= bins - 1)
        return partial;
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

double PitchFinder::getMainsHarmonic(double frequency)
{
    for (const double mains : kMainsHz)
        for (int h = 1; h <= kHumHarmonics; ++h)
            if (std::fabs(1200 * std::log2(frequency / (h * mains))) <= kMainsCents)
                return mains;
    return 0;
}

bool PitchFinder::isHum(const double* magnitudes, int peak, double partial, double roughness)
{
    // A tone on a harmonic of the mains is the hum's when the mains itself
    // is there too and its series ends with the hum's harmonics: a note on
    // the mains goes on with its next partial.
    const double mains = getMainsHarmonic(partial);
    if (!(mains > 0))
        return false;
    const Least least{kLeastPartial * magnitudes[peak], kPartialProminence * roughness};
    const double at = mains / binWidth, next = (kHumHarmonics + 1) * at;
    const int reach = valleyReachAt(at);
    return (std::fabs(at - peak) <= kLobeBins ||
            findPeakNear(magnitudes, at, reachAt(at), least, reach) >= 0) &&
           findPeakNear(magnitudes, next, reachAt(next), least, reach) < 0;
}

int PitchFinder::getNoteUnderHum(const double* magnitudes, int peak, double roughness)
{
    const Least least{kLeastPartial * magnitudes[peak], kPartialProminence * roughness};
    const int lowestBin = int(std::ceil(kLowestFundamental / binWidth));
    int note = -1;
    for (int k = std::max(lowestBin, kLobeBins + 1); k < bins - 2; ++k) {
        if ((note >= 0 && magnitudes[k] <= magnitudes[note]) || magnitudes[k] < magnitudes[k - 1] ||
            magnitudes[k] < magnitudes[k + 1] ||
            getMainsHarmonic(getPeakPosition(magnitudes, k) * binWidth) > 0)
            continue;
        // It is a tone of its own, standing above the floor around it as the
        // tone gate asks, and a partial's peak.
        if (findPeakNear(magnitudes, k, 0, least, valleyReachAt(k)) == k &&
            magnitudes[k] > kToneProminence * getFloorAround(magnitudes, k).median)
            note = k;
    }
    return note;
}

double PitchFinder::getFrequency(const double* magnitudes, const short* ring, int oldest)
{
    // Bin 0 holds the ring's mean: an offset, never a tone; nor is anything
    // below the lowest fundamental sought, where an offset's step and a
    // room's rumble lie.
    const int lowestBin = std::min(bins - 1, int(std::ceil(kLowestFundamental / binWidth)));
    int peak = lowestBin + DSPManager::getMaxima(const_cast<double*>(magnitudes + lowestBin),
                                                 2 * (bins - lowestBin));
    Floor floor = getFloorAround(magnitudes, peak);
    if (!(magnitudes[peak] > kToneProminence * floor.median))
        return 0.0;
    // The bin's centre is 1.95 Hz coarse; refine it to a fraction of a bin.
    double partial = refiner.getFrequency(ring, oldest, peak);
    std::fill(roughnessAt.begin(), roughnessAt.end(), -1.0);
    underHum = false;
    if (isHum(magnitudes, peak, partial, floor.roughness)) {
        const int note = getNoteUnderHum(magnitudes, peak, floor.roughness);
        if (note >= 0) {
            underHum = true;
            peak = note;
            floor = getFloorAround(magnitudes, peak);
            partial = refiner.getFrequency(ring, oldest, peak);
        }
    }
    const double strongest = magnitudes[peak];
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
