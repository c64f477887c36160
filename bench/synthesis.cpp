// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "synthesis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kNyquistMargin = 3990.0;
constexpr double kSoundRate = 8000.0;
constexpr double kPluckSeconds = 3.0;
} // namespace

std::vector<short> synthesizeRing(const Tone& tone, int oldest, std::mt19937& random, int points,
                                  double rate)
{
    std::uniform_real_distribution<double> phase(0, 2 * kPi);
    std::vector<double> signal(static_cast<std::size_t>(points), 0.0);
    double power = 0;
    for (std::size_t h = 0; h <= tone.partials.size(); ++h) {
        const double f = tone.frequency * double(h + 1);
        if (f >= kNyquistMargin)
            break;
        const double a = tone.amplitude * (h == 0 ? 1.0 : tone.partials[h - 1]);
        const double p = phase(random);
        for (int n = 0; n < points; ++n)
            signal[std::size_t(n)] += a * std::sin(2 * kPi * f * n / rate + p);
        power += a * a / 2;
    }
    if (std::isfinite(tone.snrDb)) {
        std::normal_distribution<double> noise(0, std::sqrt(power / std::pow(10, tone.snrDb / 10)));
        for (double& s : signal)
            s += noise(random);
    }
    std::vector<short> ring(static_cast<std::size_t>(points));
    for (int n = 0; n < points; ++n) {
        const double s = std::clamp(std::round(signal[std::size_t(n)]), -32768.0, 32767.0);
        ring[std::size_t((oldest + n) % points)] = short(s);
    }
    return ring;
}

std::vector<short> synthesizeSound(const char* name, double seconds)
{
    std::vector<short> samples(std::size_t(seconds * kSoundRate), 0);
    if (std::strcmp(name, "silence") == 0)
        return samples;
    const bool sine = std::strcmp(name, "sine440") == 0;
    if (!sine && std::strcmp(name, "pluck82") != 0)
        return {};
    const double partials[] = {1.0, 0.45, 0.3, 0.2, 0.12};
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double t = double(n) / kSoundRate;
        double s = 0;
        if (sine) {
            s = 8000 * std::sin(2 * kPi * 440.0 * t);
        } else {
            for (int h = 0; h < 5; ++h)
                s += partials[h] * std::sin(2 * kPi * 82.41 * (h + 1) * t);
            s *= 9000 * std::exp(-1.2 * std::fmod(t, kPluckSeconds));
        }
        samples[n] = short(std::lround(s));
    }
    return samples;
}
