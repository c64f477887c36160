// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "synthesis.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kNyquistMargin = 3990.0;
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
