// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// Names real instrument notes the way the refresh does: each rendered note is
// fed block by block into a 4096-sample ring, as the capture fills it, and on
// the note's sustained part the ring goes through the transform, the pitch
// finder and the note table. A reading is right when the name shown is the
// played note's name (no octave).
//
// Usage: bench_instruments MANIFEST [READINGS]
//   MANIFEST: one sound per line, tab-separated:
//     kind group program note velocity hold_seconds raw_file
//   kind "note": a rendered note (MIDI note number `note`, held for
//   hold_seconds from the start of the file); kind "case": silence or noise,
//   note -1, read all through; kind "margin": a note read all through, its
//   start, its end and after (an offset that steps with it, a note left to
//   die away). raw_file: S16_LE mono at 8000 Hz.
//   READINGS: where to write every reading, tab-separated, one per line:
//     kind group note velocity file end_sample hz name expected level
//   (end_sample: the sample after the ring's newest, counted from the file's
//   start, so another analyser can be scored at the same instants; level:
//   the newest block's, in dBFS against a full-scale sine, after the 10 Hz
//   DC blocker).
// Prints a Markdown table per kind on standard output.
#include "analysis/ffthandler.h"
#include "analysis/notemanager.h"
#include "analysis/readinganalyser.h"
#include "programsizes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr int kRate = kSampleRate;
constexpr int kBlock = kBlockFrames;
constexpr int kRing = kRingSamples;
constexpr int kBlocksPerRing = kRing / kBlock;
constexpr int kReadingsPerSound = 12;
// The sustained part: the ring starts at least kAttackBlocks after the
// note's onset (the attack's noise and pitch glide stay out of it), ends
// before the note is let go, and its newest block is within kSustainDb of the
// loudest block of that stretch and above kFloorDbfs (54 dB under the notes'
// -6 dBFS peak, where the sound font's quietest sustain loops lie).
constexpr int kAttackBlocks = 3; // 96 ms
constexpr double kSustainDb = 30.0;
constexpr double kFloorDbfs = -60.0;
constexpr double kFullScale = 32768.0;
// A block quieter than this below the loudest has not started sounding yet.
constexpr double kOnsetDb = 40.0;
// Half a semitone: a read frequency within this of a partial counts as it.
constexpr double kPartialCents = 50.0;
// Readings under A0 are no partial of any note here; fractions past 1/4 are
// more likely chance than a period read several times over.
constexpr double kLowestNoteHz = 27.5;
constexpr int kLowestSubharmonic = 4;

struct Sound {
    std::string kind;
    std::string group;
    int program = 0;
    int note = -1;
    int velocity = 0;
    double holdSeconds = 0;
    std::string file;
};

struct Tally {
    int sounds = 0;
    int unread = 0; // sounds with no sustained part long enough for a reading
    int readings = 0;
    int right = 0;
    int otherOctave = 0; // right name, but an octave (or more) away
    int noTone = 0;
    std::map<std::string, int> missedAs;
};

std::vector<short> readRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<short> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(std::uint16_t(std::uint8_t(bytes[2 * i])) |
                           std::uint16_t(std::uint8_t(bytes[2 * i + 1])) << 8);
    return samples;
}

// RMS of each whole block after a 10 Hz DC blocker: some of the sound font's
// samples carry an offset that lasts as long as the voice, and would keep a
// note's level up long after its tone has died away.
std::vector<double> blockLevels(const std::vector<short>& s)
{
    constexpr double kPole = 1 - 2 * M_PI * 10 / kRate;
    std::vector<double> levels(s.size() / kBlock);
    double previous = 0, filtered = 0;
    for (std::size_t b = 0; b < levels.size(); ++b) {
        double sum = 0;
        for (int i = 0; i < kBlock; ++i) {
            const double x = s[b * kBlock + i];
            filtered = x - previous + kPole * filtered;
            previous = x;
            sum += filtered * filtered;
        }
        levels[b] = std::sqrt(sum / kBlock);
    }
    return levels;
}

// Blocks (0-based, the ring's newest) after which a reading is taken.
std::vector<int> readingBlocks(const Sound& sound, const std::vector<double>& levels)
{
    const int blocks = int(levels.size());
    std::vector<int> eligible;
    if (sound.kind == "case" || sound.kind == "margin") {
        for (int b = kBlocksPerRing - 1; b < blocks; ++b)
            eligible.push_back(b);
    } else {
        const double loudest = *std::max_element(levels.begin(), levels.end());
        int onset = 0;
        while (onset < blocks && levels[onset] < loudest * std::pow(10.0, -kOnsetDb / 20))
            ++onset;
        const int sustain = onset + kAttackBlocks;
        // The block that holds the release, and everything after it, is out.
        const int released = std::min(blocks, int(sound.holdSeconds * kRate) / kBlock);
        if (sustain >= released)
            return eligible;
        // The sustain's own peak: a piano's hammer blow is far louder than
        // the tone a tuner reads afterwards.
        const double peak = *std::max_element(levels.begin() + sustain, levels.begin() + released);
        const double floor = std::max(peak * std::pow(10.0, -kSustainDb / 20),
                                      kFullScale * std::pow(10.0, kFloorDbfs / 20));
        for (int b = sustain + kBlocksPerRing - 1; b < released; ++b)
            if (levels[b] >= floor)
                eligible.push_back(b);
    }
    if (int(eligible.size()) <= kReadingsPerSound || sound.kind == "margin")
        return eligible;
    std::vector<int> chosen;
    for (int i = 0; i < kReadingsPerSound; ++i)
        chosen.push_back(
            eligible[(std::size_t(i) * (eligible.size() - 1) + (kReadingsPerSound - 1) / 2) /
                     (kReadingsPerSound - 1)]);
    return chosen;
}

double noteFrequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Which partial of the fundamental `f0` the frequency `f` is: "2nd", "3rd",
// ..., "1/2", "1/3", "1/4", "under A0" or "other".
std::string partialName(double f, double f0)
{
    const double r = f / f0;
    if (f < kLowestNoteHz)
        return "under A0";
    if (r >= 1) {
        const int k = int(std::lround(r));
        if (k >= 2 && std::fabs(1200 * std::log2(r / k)) < kPartialCents) {
            static const char* suffix[] = {"th", "st", "nd", "rd"};
            const int last = k % 10;
            const bool teen = k % 100 >= 11 && k % 100 <= 13;
            return std::to_string(k) + (last <= 3 && !teen ? suffix[last] : "th");
        }
    } else {
        const int k = int(std::lround(1 / r));
        if (k >= 2 && k <= kLowestSubharmonic && std::fabs(1200 * std::log2(r * k)) < kPartialCents)
            return "1/" + std::to_string(k);
    }
    return "other";
}

std::string percent(int part, int whole)
{
    if (whole == 0)
        return "n/a";
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", 100.0 * part / whole);
    return text;
}

std::string missesText(const Tally& t)
{
    std::vector<std::pair<int, std::string>> order;
    for (const auto& [name, count] : t.missedAs)
        order.push_back({-count, name});
    std::sort(order.begin(), order.end());
    std::string text;
    for (const auto& [negative, name] : order)
        text += (text.empty() ? "" : ", ") + name + " " + std::to_string(-negative);
    return text.empty() ? "-" : text;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s MANIFEST [READINGS]\n", argv[0]);
        return 2;
    }
    std::ifstream manifest(argv[1]);
    if (!manifest) {
        std::perror(argv[1]);
        return 1;
    }
    std::FILE* readingsOut = argc == 3 ? std::fopen(argv[2], "w") : nullptr;
    if (argc == 3 && !readingsOut) {
        std::perror(argv[2]);
        return 1;
    }

    FFTHandler fft(kRing);
    ReadingAnalyser analyser(&fft, kRate);
    NoteManager notes;
    std::vector<std::string> groupOrder;
    std::map<std::string, Tally> tallies;

    std::string line;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Sound sound;
        std::getline(fields, sound.kind, '\t');
        std::getline(fields, sound.group, '\t');
        fields >> sound.program >> sound.note >> sound.velocity >> sound.holdSeconds;
        fields.ignore(1);
        std::getline(fields, sound.file);
        const std::vector<short> samples = readRaw(sound.file);
        if (samples.empty()) {
            std::fprintf(stderr, "%s: no samples\n", sound.file.c_str());
            return 1;
        }
        const std::vector<double> levels = blockLevels(samples);
        const std::vector<int> chosen = readingBlocks(sound, levels);

        const std::string key = sound.kind + "\t" + sound.group;
        if (!tallies.count(key))
            groupOrder.push_back(key);
        Tally& tally = tallies[key];
        ++tally.sounds;
        if (chosen.empty())
            ++tally.unread;
        const bool isNote = sound.kind == "note" || sound.kind == "margin";
        const double f0 = isNote ? noteFrequency(sound.note) : 0;
        const std::string expected = isNote ? notes.getNearNote(f0) : "";

        // The capture's ring: zeroed at start, each block written from the
        // write position on, wrapping; the oldest sample sits there.
        std::vector<short> ring(kRing, 0);
        int writePosition = 0;
        std::size_t next = 0;
        for (int b = 0; b < int(levels.size()) && next < chosen.size(); ++b) {
            for (int i = 0; i < kBlock; ++i) {
                ring[writePosition] = samples[std::size_t(b) * kBlock + i];
                writePosition = (writePosition + 1) % kRing;
            }
            if (b != chosen[next])
                continue;
            ++next;
            const NoteReading reading = analyser.getReading(ring.data(), writePosition);
            const double hz = reading.frequency;
            const std::string name = reading.note;
            ++tally.readings;
            const bool shown = hz > 0;
            if (isNote) {
                if (shown && name == expected) {
                    ++tally.right;
                    if (std::fabs(1200 * std::log2(hz / f0)) >= 600)
                        ++tally.otherOctave;
                } else if (!shown) {
                    ++tally.noTone;
                } else {
                    ++tally.missedAs[partialName(hz, f0)];
                }
            } else if (shown) {
                ++tally.right; // for silence and noise: a note was shown
                ++tally.missedAs[name];
            }
            if (readingsOut)
                std::fprintf(readingsOut, "%s\t%s\t%d\t%d\t%s\t%d\t%.4f\t%s\t%s\t%.1f\n",
                             sound.kind.c_str(), sound.group.c_str(), sound.note, sound.velocity,
                             sound.file.c_str(), (b + 1) * kBlock, hz, name.c_str(),
                             expected.c_str(),
                             20 * std::log10(std::max(levels[std::size_t(b)], 1e-3) *
                                             std::sqrt(2.0) / kFullScale));
        }
    }
    if (readingsOut)
        std::fclose(readingsOut);

    std::printf("| instrument | sounds | readings | right name | of them an octave off | misses "
                "read as | no tone |\n|---|---|---|---|---|---|---|\n");
    Tally noteTotal;
    for (const std::string& key : groupOrder) {
        const Tally& t = tallies[key];
        if (key.rfind("case\t", 0) == 0)
            continue;
        std::printf("| %s%s | %d%s | %d | %s | %d | %s | %d |\n",
                    key.rfind("margin\t", 0) == 0 ? "(all through) " : "",
                    key.substr(key.find('\t') + 1).c_str(), t.sounds,
                    t.unread ? (" (" + std::to_string(t.unread) + " unread)").c_str() : "",
                    t.readings, percent(t.right, t.readings).c_str(), t.otherOctave,
                    missesText(t).c_str(), t.noTone);
        if (key.rfind("note\t", 0) != 0)
            continue; // the total is of the sustained parts
        noteTotal.sounds += t.sounds;
        noteTotal.unread += t.unread;
        noteTotal.readings += t.readings;
        noteTotal.right += t.right;
        noteTotal.otherOctave += t.otherOctave;
        noteTotal.noTone += t.noTone;
        for (const auto& [name, count] : t.missedAs)
            noteTotal.missedAs[name] += count;
    }
    std::printf("| **total of the sustained parts** | %d | %d | %s | %d | %s | %d |\n", noteTotal.sounds,
                noteTotal.readings, percent(noteTotal.right, noteTotal.readings).c_str(),
                noteTotal.otherOctave, missesText(noteTotal).c_str(), noteTotal.noTone);

    std::printf(
        "\n| silence or noise | readings | shows a note | notes shown |\n|---|---|---|---|\n");
    for (const std::string& key : groupOrder) {
        if (key.rfind("case\t", 0) != 0)
            continue;
        const Tally& t = tallies[key];
        std::printf("| %s | %d | %s | %s |\n", key.substr(5).c_str(), t.readings,
                    percent(t.right, t.readings).c_str(), missesText(t).c_str());
    }
    return 0;
}
