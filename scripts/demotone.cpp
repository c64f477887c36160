// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// Writes a plucked-string tone as raw S16_LE mono at 8000 Hz to standard
// output, paced at the real rate (one 256-frame block every 32 ms), until
// the reader goes away. For the run script's demo mode.
// Usage: quorvella_demotone FREQUENCY_HZ
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {
constexpr int kRate = 8000;
constexpr int kBlock = 256;
constexpr long kBlockNanoseconds = 1000000000L * kBlock / kRate;
constexpr double kPi = 3.14159265358979323846;
constexpr double kPluckSeconds = 3.0;
constexpr double kPartials[] = {1.0, 0.45, 0.3, 0.2, 0.12};
} // namespace

int main(int argc, char** argv)
{
    const double frequency = argc > 1 ? std::atof(argv[1]) : 0.0;
    if (!(frequency > 0 && frequency < kRate / 2)) {
        std::fprintf(stderr, "usage: %s FREQUENCY_HZ (0 to 4000)\n", argv[0]);
        return 2;
    }
    std::mt19937 random(1);
    std::normal_distribution<double> hiss(0, 40);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    short block[kBlock];
    for (long n = 0;;) {
        for (short& sample : block) {
            const double t = double(n++) / kRate;
            // A new pluck every few seconds, decaying in between.
            const double envelope = std::exp(-1.2 * std::fmod(t, kPluckSeconds));
            double s = 0;
            for (std::size_t h = 0; h < std::size(kPartials); ++h)
                if (frequency * double(h + 1) < kRate / 2)
                    s += kPartials[h] * std::sin(2 * kPi * frequency * double(h + 1) * t);
            sample = short(std::lround(9000 * envelope * s + hiss(random)));
        }
        if (std::fwrite(block, sizeof block, 1, stdout) != 1)
            return 0;
        std::fflush(stdout);
        next.tv_nsec += kBlockNanoseconds;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
