// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// libFuzzer target for the analysis chain: arbitrary bytes become a
// 4096-sample ring (and the slot of its oldest sample) for the transform, the
// strongest-bin search, the refinement, the pitch finder and the note table;
// the same bytes, read as doubles, go straight to the note table.
#include "analysis/dspmanager.h"
#include "analysis/ffthandler.h"
#include "analysis/frequencyrefiner.h"
#include "analysis/notemanager.h"
#include "analysis/pitchfinder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {
constexpr int kPoints = 4096;
constexpr double kRate = 8000.0;
constexpr double kBin = kRate / kPoints;
constexpr std::size_t kRingBytes = kPoints * sizeof(short);
constexpr double kTableBottom = 27.5;
constexpr double kTableTop = 12543.853951415975;

void require(bool condition, const char* what, double value)
{
    if (condition)
        return;
    std::fprintf(stderr, "invariant broken: %s (%.17g)\n", what, value);
    std::abort();
}

void checkNote(NoteManager& notes, double f)
{
    static const std::set<std::string> names = {"A",  "Bb", "B", "C",  "C#", "D",
                                                "Eb", "E",  "F", "F#", "G",  "Ab"};
    const short position = notes.getNearFreqPosition(f);
    require(position >= -1 && position < NoteManager::kTableSize, "position in range", f);
    const std::string name = notes.getNearNote(f);
    require(position < 0 ? name.empty() : names.count(name) == 1, "one of the names", f);
    const short cents = notes.getCentPitch(f);
    if (f >= kTableBottom && f <= kTableTop)
        require(cents >= -49 && cents <= 50, "cents of an in-table frequency", f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FFTHandler fft(kPoints);
    static FrequencyRefiner refiner(kPoints, kRate);
    static PitchFinder finder(kPoints, kRate);
    static NoteManager notes;
    static DSPManager windows(kPoints);

    std::vector<short> ring(kPoints, 0);
    std::memcpy(ring.data(), data, std::min(size, kRingBytes));
    const int oldest = size > kRingBytes ? (data[kRingBytes] % (kPoints / 256)) * 256 : 0;

    double* magnitudes = fft.computeFFT(ring.data());
    const int peak = DSPManager::getMaxima(magnitudes, kPoints);
    require(peak >= 0 && peak < kPoints / 2, "peak in the first half", peak);

    const double f = refiner.getFrequency(ring.data(), oldest, peak);
    require(std::isfinite(f), "finite frequency", f);
    require(f >= 0 && f <= kRate / 2, "frequency within 0 to 4000 Hz", f);
    require(std::fabs(f / kBin - peak) <= 1.0, "within a bin of the peak", f);
    checkNote(notes, f);

    // The reading shown: 0 (no tone) or a frequency the window can show,
    // at most the strongest partial past bin 0 and a bin above it.
    const double shown = finder.getFrequency(magnitudes, ring.data(), oldest);
    require(std::isfinite(shown) && shown >= 0, "shown frequency finite, >= 0", shown);
    require(shown < kRate / 2, "shown frequency below half the rate", shown);
    if (shown > 0)
        checkNote(notes, shown);

    for (std::size_t at = 0; at + sizeof(double) <= size; at += sizeof(double)) {
        double x;
        std::memcpy(&x, data + at, sizeof x);
        checkNote(notes, x);
    }

    if (size > kRingBytes + 1)
        windows.applyWindow(ring.data(), short(data[kRingBytes + 1] % 6) - 1);
    return 0;
}
