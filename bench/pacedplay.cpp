// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The sounds of the side-by-side figures, at 8000 Hz: "sine440" (a steady
// 440 Hz sine), "pluck82" (a plucked E2, plucked again every 3 s and
// decaying in between) and "silence" (all zero).
//   bench_pacedplay SOUND FIFO         writes SOUND to FIFO at the real rate,
//                                      256 frames every 32 ms, until killed
//   bench_pacedplay SOUND FILE SECONDS writes SECONDS of SOUND as raw S16_LE
//                                      to FILE at once, for other players
#include "support/pacedfifo.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr double kRate = 8000;
constexpr double kPi = 3.14159265358979;
// Long enough for any one measurement; the paced writer then falls silent.
constexpr double kPacedSeconds = 3600;
constexpr double kPluckSeconds = 3.0;

bool synthesize(const char* sound, double seconds, std::vector<short>& samples)
{
    samples.assign(std::size_t(seconds * kRate), 0);
    if (std::strcmp(sound, "silence") == 0)
        return true;
    const bool sine = std::strcmp(sound, "sine440") == 0;
    if (!sine && std::strcmp(sound, "pluck82") != 0)
        return false;
    const double partials[] = {1.0, 0.45, 0.3, 0.2, 0.12};
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double t = double(n) / kRate;
        double s;
        if (sine) {
            s = 8000 * std::sin(2 * kPi * 440.0 * t);
        } else {
            s = 0;
            for (int h = 0; h < 5; ++h)
                s += partials[h] * std::sin(2 * kPi * 82.41 * (h + 1) * t);
            s *= 9000 * std::exp(-1.2 * std::fmod(t, kPluckSeconds));
        }
        samples[n] = short(std::lround(s));
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s SOUND FIFO | %s SOUND FILE SECONDS\n", argv[0], argv[0]);
        return 2;
    }
    std::vector<short> samples;
    if (!synthesize(argv[1], argc == 4 ? std::atof(argv[3]) : kPacedSeconds, samples)) {
        std::fprintf(stderr, "%s: no sound named %s\n", argv[0], argv[1]);
        return 2;
    }
    if (argc == 4) {
        std::FILE* out = std::fopen(argv[2], "wb");
        if (!out || std::fwrite(samples.data(), sizeof(short), samples.size(), out) !=
                        samples.size() ||
            std::fclose(out) != 0) {
            std::perror(argv[2]);
            return 1;
        }
        return 0;
    }
    std::atomic<bool> stop{false};
    feedPaced(argv[2], samples, {}, stop, false);
    return 0;
}
