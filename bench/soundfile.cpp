// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// Writes `seconds` of varied sound as raw S16_LE at 8000 Hz to a file, for
// long runs of the real program: guitar strings in and out of tune,
// harmonic tones, noise, silence, DC, clipping and hum, in 10 s segments.
#include "synthesis.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace {
constexpr int kSegmentSeconds = 10;
constexpr int kRate = 8000;
constexpr int kChunk = 4096;
const double kStrings[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SECONDS FILE\n", argv[0]);
        return 2;
    }
    const long seconds = std::atol(argv[1]);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> detune(-40, 40);
    std::normal_distribution<double> noise(0, 6000);
    for (long segment = 0; segment * kSegmentSeconds < seconds; ++segment) {
        const int kind = int(segment % 8);
        const double f = kStrings[segment % 6] * std::pow(2.0, detune(random) / 1200);
        for (int chunk = 0; chunk < kSegmentSeconds * kRate / kChunk; ++chunk) {
            std::vector<short> samples(kChunk, 0);
            switch (kind) {
            case 0:
            case 1:
                samples = synthesizeRing({f, {}, 8000, 30}, 0, random, kChunk);
                break;
            case 2:
                samples = synthesizeRing({f, {0.5, 0.3, 0.2}, 6000, 20}, 0, random, kChunk);
                break;
            case 3:
                for (short& s : samples)
                    s = short(std::max(-32768.0, std::min(32767.0, noise(random))));
                break;
            case 4:
                break; // silence
            case 5:
                samples.assign(kChunk, 32767);
                break;
            case 6:
                samples = synthesizeRing({f, {}, 60000, std::numeric_limits<double>::infinity()}, 0,
                                         random, kChunk);
                break;
            default:
                samples = synthesizeRing({20.0, {}, 20000, 40}, 0, random, kChunk);
            }
            std::fwrite(samples.data(), sizeof(short), samples.size(), out);
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
