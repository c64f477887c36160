// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/frequencyrefiner.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {
constexpr double kPi = 3.14159265358979323846;
// A step smaller than this (in bins; 0.008 cent at 41 Hz) ends the search:
// what such a step leaves is smaller by orders of magnitude.
constexpr double kConvergedBins = 1e-4;
// The start table covers offsets in [-kStartReach, kStartReach] bins.
constexpr double kStartReach = 0.75;
// Spacing of the window's response table, in bins. The start it gives is
// polished by Newton steps, so it need only be close.
constexpr int kGridPerBin = 256;
// Below this bin the tone's image lies within 128 bins of it and pulls the
// estimate by up to 0.016 cent (at E1); from here on by under 0.0001 cent,
// so the pass that models it is skipped.
constexpr int kImageReachBins = 64;
// Independent rotors per pass, so that the recurrences do not wait on each other.
constexpr int kLanes = 8;

using std::size_t;
} // namespace

FrequencyRefiner::FrequencyRefiner(int points, double sampleRate)
    : points(points), sampleRate(sampleRate), window(size_t(points)), windowTimed(size_t(points)),
      windowed(size_t(points)), windowedTimed(size_t(points))
{
    const double centre = 0.5 * (points - 1);
    const double taper = kTaperShare * (points - 1) / 2;
    double windowSum = 0, moment = 0;
    for (int n = 0; n < points; ++n) {
        const double edge = std::min(n, points - 1 - n);
        const double w = edge < taper ? 0.5 * (1 - std::cos(kPi * edge / taper)) : 1.0;
        window[size_t(n)] = w;
        windowTimed[size_t(n)] = w * (n - centre);
        windowSum += w;
        moment += w * (n - centre) * (n - centre);
    }
    lobeCurvature = moment / windowSum;

    // The window's transform W is real and even; W'/W grows with the offset
    // from 0 up to W's first zero, past the end of the table.
    const int gridPoints = int(kStartReach * kGridPerBin) + 2;
    response.resize(size_t(gridPoints));
    startRatio.resize(size_t(gridPoints));
    for (int g = 0; g < gridPoints; ++g) {
        const Transform w =
            evaluate(window, windowTimed, 2 * kPi * (double(g) / kGridPerBin) / points);
        response[size_t(g)] = w.value.re;
        startRatio[size_t(g)] = -w.slope.re / w.value.re;
    }
    startRatio[0] = 0; // W' is 0 at 0; the search below relies on nothing smaller
}

FrequencyRefiner::Transform FrequencyRefiner::evaluate(const std::vector<double>& signal,
                                                       const std::vector<double>& timed,
                                                       double w) const
{
    // X(w) = sum y e^{-i w t} and X'(w) = -i sum t y e^{-i w t}, with t y
    // handed in as `timed`. Lane j takes
    // n = j, j + kLanes, ...; its rotor starts at e^{-i w t_j} and turns by
    // e^{-i w kLanes} per block. Plain doubles: std::complex products guard
    // against infinities through a slow library call.
    const double centre = 0.5 * (points - 1);
    const double stepRe = std::cos(w * kLanes), stepIm = -std::sin(w * kLanes);
    double rotRe[kLanes], rotIm[kLanes];
    double s0Re[kLanes] = {}, s0Im[kLanes] = {}, s1Re[kLanes] = {}, s1Im[kLanes] = {};
    for (int j = 0; j < kLanes; ++j) {
        rotRe[j] = std::cos(w * (j - centre));
        rotIm[j] = -std::sin(w * (j - centre));
    }
    const int whole = points - points % kLanes;
    for (int n0 = 0; n0 < whole; n0 += kLanes) {
        for (int j = 0; j < kLanes; ++j) {
            const double y = signal[size_t(n0 + j)];
            const double yt = timed[size_t(n0 + j)];
            s0Re[j] += y * rotRe[j];
            s0Im[j] += y * rotIm[j];
            s1Re[j] += yt * rotRe[j];
            s1Im[j] += yt * rotIm[j];
            const double nextRe = rotRe[j] * stepRe - rotIm[j] * stepIm;
            rotIm[j] = rotRe[j] * stepIm + rotIm[j] * stepRe;
            rotRe[j] = nextRe;
        }
    }
    double s0r = 0, s0i = 0, s1r = 0, s1i = 0;
    for (int j = 0; j < kLanes; ++j) {
        s0r += s0Re[j];
        s0i += s0Im[j];
        s1r += s1Re[j];
        s1i += s1Im[j];
    }
    for (int n = whole; n < points; ++n) {
        const double t = n - centre;
        const double c = std::cos(w * t), s = -std::sin(w * t);
        s0r += signal[size_t(n)] * c;
        s0i += signal[size_t(n)] * s;
        s1r += timed[size_t(n)] * c;
        s1i += timed[size_t(n)] * s;
    }
    // -i (s1r + i s1i) = s1i - i s1r
    return {{s0r, s0i}, {s1i, -s1r}};
}

double FrequencyRefiner::getWindowResponse(double bins) const
{
    const double position = std::fabs(bins) * kGridPerBin;
    const size_t below = std::min(size_t(position), response.size() - 2);
    const double share = position - double(below);
    return response[below] + share * (response[below + 1] - response[below]);
}

double FrequencyRefiner::getStartOffset(double ratio) const
{
    const double size = std::fabs(ratio);
    if (!(size < startRatio.back()))
        return std::copysign(kStartReach, ratio);
    // The ratio grows with the offset: find its interval and interpolate.
    const auto above = std::upper_bound(startRatio.begin(), startRatio.end(), size);
    const size_t i = std::max<size_t>(1, size_t(above - startRatio.begin()));
    const double low = startRatio[i - 1], high = startRatio[i];
    const double offset = (double(i - 1) + (size - low) / (high - low)) / kGridPerBin;
    return std::copysign(offset, ratio);
}

double FrequencyRefiner::getFrequency(const short* ring, int oldest, int peak)
{
    const double centre = peak * sampleRate / points;
    if (peak <= 0)
        return 0.0;
    if (peak >= points / 2 || oldest < 0 || oldest >= points)
        return centre;

    // Time order first: the ring's seam at `oldest` would otherwise sit inside the window.
    long total = 0;
    for (int n = 0; n < points; ++n)
        total += ring[n];
    const double mean = double(total) / points;
    const int tail = points - oldest;
    for (int n = 0; n < points; ++n) {
        const short sample = n < tail ? ring[oldest + n] : ring[n - tail];
        windowed[size_t(n)] = (sample - mean) * window[size_t(n)];
        windowedTimed[size_t(n)] = (sample - mean) * windowTimed[size_t(n)];
    }

    // For a pure tone, Re(conj(X) X') / |X|^2 at the bin centre depends only
    // on the tone's offset from it: the table turns it back into the offset.
    const double binWidth = 2 * kPi / points; // radians per sample per bin
    const Transform at = evaluate(windowed, windowedTimed, peak * binWidth);
    const double power = at.value.re * at.value.re + at.value.im * at.value.im;
    if (!(power > 0) || !std::isfinite(power))
        return centre;
    const double ratio = (at.value.re * at.slope.re + at.value.im * at.slope.im) / power;
    if (!std::isfinite(ratio))
        return centre;
    double offset = getStartOffset(ratio);

    // A real tone is a pair at +w0 and -w0: the one at -w0 adds
    // conj(a) W(w + w0) near the peak, with a the tone's amplitude and W the
    // window's transform. Model it from the start, as a line in w.
    const double start = (peak + offset) * binWidth;
    const double lobe = getWindowResponse(offset);
    Phasor image{0, 0}, imageSlope{0, 0};
    if (peak < kImageReachBins && std::fabs(lobe) > 0) {
        const Phasor a{at.value.re / lobe, at.value.im / lobe};
        const Transform leak = evaluate(window, windowTimed, 2 * start);
        // conj(a) times the (real, by symmetry) response and its slope.
        image = {a.re * leak.value.re + a.im * leak.value.im,
                 a.re * leak.value.im - a.im * leak.value.re};
        imageSlope = {a.re * leak.slope.re + a.im * leak.slope.im,
                      a.re * leak.slope.im - a.im * leak.slope.re};
    }

    for (int i = 0; i < kMaxSteps; ++i) {
        const double w = (peak + offset) * binWidth;
        const Transform x = evaluate(windowed, windowedTimed, w);
        const double shift = w - start;
        const Phasor z{x.value.re - image.re - imageSlope.re * shift,
                       x.value.im - image.im - imageSlope.im * shift};
        const Phasor dz{x.slope.re - imageSlope.re, x.slope.im - imageSlope.im};
        // d|Z|^2/dw, and the curvature a pure tone's peak has at this power.
        const double slope = 2 * (z.re * dz.re + z.im * dz.im);
        const double curvature = -2 * (z.re * z.re + z.im * z.im) * lobeCurvature;
        if (!(curvature < 0) || !std::isfinite(slope))
            break;
        const double stepBins = -slope / curvature / binWidth;
        const double next = offset + stepBins;
        if (!std::isfinite(next) || std::fabs(next) > 1)
            break;
        offset = next;
        if (std::fabs(stepBins) < kConvergedBins)
            break;
    }

    const double frequency = (peak + offset) * sampleRate / points;
    return std::isfinite(frequency) ? frequency : centre;
}
