// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// Accuracy of the tuner's frequency reading on synthetic rings, fed through
// the same analysis the refresh cycle runs: transform, pitch finder (strongest
// bin, refinement, tone gate, fundamental check), note table. Prints one
// table per kind of sound, one row per octave band, and the CPU time of one
// reading.
#include "analysis/ffthandler.h"
#include "analysis/notemanager.h"
#include "analysis/pitchfinder.h"
#include "programsizes.h"
#include "synthesis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {
constexpr int kPoints = kTransformLength;
constexpr double kRate = kSampleRate;
constexpr double kE1 = 41.2034446141;
constexpr int kBands = 7; // E1 .. E8, the last one cut at 3.9 kHz
constexpr double kTopFrequency = 3900.0;
constexpr double kMaxDetuneCents = 45.0;
constexpr int kTrialsPerBand = 300;
constexpr double kInf = std::numeric_limits<double>::infinity();

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Condition {
    const char* name;
    bool harmonic;
    double snrDb;
};

struct BandResult {
    std::vector<double> errors;
    int rightNames = 0;
};

double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}
} // namespace

int main()
{
    FFTHandler fft(kPoints);
    PitchFinder finder(kPoints, kRate);
    NoteManager notes;
    std::mt19937 random(20261222);
    std::uniform_real_distribution<double> detune(-kMaxDetuneCents, kMaxDetuneCents);
    // Partials stay below the worst scalloping of the unwindowed fundamental
    // (0.64 at half a bin), so the strongest bin is the fundamental's.
    std::uniform_real_distribution<double> partial(0.05, 0.5);
    std::uniform_int_distribution<int> slot(0, 15);
    std::uniform_real_distribution<double> unit(0, 1);

    const Condition conditions[] = {
        {"sine, clean", false, kInf},      {"harmonic, clean", true, kInf},
        {"sine, 30 dB SNR", false, 30},    {"sine, 20 dB SNR", false, 20},
        {"sine, 10 dB SNR", false, 10},    {"harmonic, 30 dB SNR", true, 30},
        {"harmonic, 20 dB SNR", true, 20}, {"harmonic, 10 dB SNR", true, 10},
    };

    double readSeconds = 0;
    long readCalls = 0;
    std::printf("# Frequency accuracy\n\n%d trials per band; detuning uniform in +-%.0f cents; "
                "rings rotated to a random block slot.\n",
                kTrialsPerBand, kMaxDetuneCents);
    for (const Condition& condition : conditions) {
        std::printf("\n## %s\n\n| band | median cents | p95 cents | max cents | right notes |\n"
                    "|---|---|---|---|---|\n",
                    condition.name);
        for (int band = 0; band < kBands; ++band) {
            const double low = kE1 * std::pow(2.0, band);
            const double high = std::min(low * 2, kTopFrequency);
            BandResult result;
            for (int trial = 0; trial < kTrialsPerBand; ++trial) {
                // A note of the band, detuned.
                const int semitones = int(unit(random) * 12 * std::log2(high / low));
                const double nominal = low * std::pow(2.0, semitones / 12.0);
                const double frequency = nominal * std::pow(2.0, detune(random) / 1200);
                Tone tone{frequency, {}, 8000.0, condition.snrDb};
                if (condition.harmonic)
                    for (int h = 2; h <= 7; ++h)
                        tone.partials.push_back(partial(random));
                const int oldest = slot(random) * 256;
                std::vector<short> ring = synthesizeRing(tone, oldest, random);

                double* magnitudes = fft.computeFFT(ring.data());
                const double before = cpuSeconds();
                const double estimate = finder.getFrequency(magnitudes, ring.data(), oldest);
                readSeconds += cpuSeconds() - before;
                ++readCalls;

                result.errors.push_back(std::fabs(1200 * std::log2(estimate / frequency)));
                if (notes.getNearNote(estimate) == notes.getNearNote(nominal))
                    ++result.rightNames;
            }
            std::printf("| %.1f-%.1f Hz | %.4f | %.4f | %.4f | %.1f%% |\n", low, high,
                        percentile(result.errors, 0.5), percentile(result.errors, 0.95),
                        percentile(result.errors, 1.0), 100.0 * result.rightNames / kTrialsPerBand);
        }
    }

    // The cost of one transform with its fresh plan, for scale.
    std::vector<short> ring(kPoints, 0);
    ring[1] = 1000;
    const int transforms = 2000;
    const double before = cpuSeconds();
    for (int i = 0; i < transforms; ++i)
        fft.computeFFT(ring.data());
    const double fftSeconds = (cpuSeconds() - before) / transforms;
    std::printf("\n## Cost\n\n| step | CPU microseconds |\n|---|---|\n"
                "| one reading (pitch finder) | %.1f |\n| one transform (fresh plan) | %.1f |\n",
                1e6 * readSeconds / double(readCalls), 1e6 * fftSeconds);
    return 0;
}
