// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The pitch finder on the fixtures of its kinds of miss (bench/synthesis's
// getMissFixtures), read block by block as the capture fills the ring:
// prints the share of right readings per kind and row. A reading is right
// when it names the note, or shows nothing where the fixture allows it.
//
// Usage: bench_kinds [DIR]
//   DIR: also write each fixture's sound there (fixture-N.wav, 16-bit mono
//   at 8000 Hz) and every reading to DIR/readings.tsv, tab-separated:
//     kind row file end_sample hz expected_hz blank_allowed
//   (end_sample: the sample after the ring's newest), so that bench/kinds
//   scores other analysers at the same instants.
#include "analysis/ffthandler.h"
#include "analysis/notemanager.h"
#include "analysis/readinganalyser.h"
#include "programsizes.h"
#include "synthesis.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {
constexpr int kBlock = kBlockFrames;
constexpr int kRing = kRingSamples;

void writeWav(const std::string& path, const std::vector<short>& samples)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    const auto put32 = [f](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
    const auto put16 = [f](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const std::uint32_t bytes = std::uint32_t(2 * samples.size());
    std::fwrite("RIFF", 1, 4, f);
    put32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(16);
    put16(1);
    put16(1);
    put32(std::uint32_t(kSampleRate));
    put32(std::uint32_t(2 * kSampleRate));
    put16(2);
    put16(16);
    std::fwrite("data", 1, 4, f);
    put32(bytes);
    std::fwrite(samples.data(), 2, samples.size(), f);
    std::fclose(f);
}

struct Count {
    int readings = 0, right = 0;
};
} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "";
    FILE* out = dir.empty() ? nullptr : std::fopen((dir + "/readings.tsv").c_str(), "w");
    NoteManager notes;
    FFTHandler fft(kRing);
    std::map<std::string, Count> kinds;
    std::vector<std::string> order;
    std::printf("| kind | row | readings | right |\n|---|---|---|---|\n");
    const std::vector<MissFixture> fixtures = getMissFixtures();
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        const MissFixture& fx = fixtures[i];
        const std::vector<short> sound = synthesizeSeries(fx.note, fx.seconds, unsigned(7 + i));
        const std::string file = "fixture-" + std::to_string(i) + ".wav";
        if (!dir.empty())
            writeWav(dir + "/" + file, sound);
        const double expected = fx.note.frequency * std::pow(2.0, fx.note.detuneCents / 1200);
        const short position = notes.getNearFreqPosition(expected);
        ReadingAnalyser analyser(&fft, kSampleRate);
        std::vector<short> ring(kRing, 0);
        int at = 0;
        Count row;
        for (std::size_t b = 0; b + kBlock <= sound.size(); b += kBlock) {
            for (int s = 0; s < kBlock; ++s) {
                ring[std::size_t(at)] = sound[b + std::size_t(s)];
                at = (at + 1) % kRing;
            }
            if (b + kBlock < std::size_t(kRing))
                continue;
            const double f = analyser.getReading(ring.data(), at).frequency;
            const std::size_t end = b + kBlock;
            const bool blank = double(end) / kSampleRate >= fx.blankFrom;
            ++row.readings;
            if ((f > 0 && notes.getNearFreqPosition(f) == position) || (blank && f == 0))
                ++row.right;
            if (out)
                std::fprintf(out, "%s\t%s\t%s\t%zu\t%.6f\t%.6f\t%d\n", fx.kind, fx.row,
                             file.c_str(), end, f, expected, blank ? 1 : 0);
        }
        std::printf("| %s | %s | %d | %.1f%% |\n", fx.kind, fx.row, row.readings,
                    100.0 * row.right / row.readings);
        if (!kinds.count(fx.kind))
            order.push_back(fx.kind);
        kinds[fx.kind].readings += row.readings;
        kinds[fx.kind].right += row.right;
    }
    std::printf("\n| kind | readings | right |\n|---|---|---|\n");
    for (const std::string& kind : order)
        std::printf("| %s | %d | %.1f%% |\n", kind.c_str(), kinds[kind].readings,
                    100.0 * kinds[kind].right / kinds[kind].readings);
    if (out)
        std::fclose(out);
    return 0;
}
