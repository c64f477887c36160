// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "synthesis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <limits>
#include <random>
#include <utility>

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

double getPartialFrequency(const SeriesNote& note, int k)
{
    if (!note.ratios.empty())
        return note.ratios[std::size_t(k - 1)] * note.frequency;
    if (k == note.oddPartial)
        return note.oddRatio * note.frequency;
    const double b = note.stiffness;
    return k * note.frequency * std::sqrt((1 + b * k * k) / (1 + b));
}

std::vector<short> synthesizeSeries(const SeriesNote& note, double seconds, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0, 2 * kPi);
    std::vector<double> signal(std::size_t(seconds * kSoundRate), 0.0);
    const double detune = std::pow(2.0, note.detuneCents / 1200);
    const double depth = note.vibratoCents / 1200 * std::log(2.0);
    for (std::size_t k = 1; k <= note.amplitudes.size(); ++k) {
        const double f = getPartialFrequency(note, int(k)) * detune;
        const double a = note.peak * note.amplitudes[k - 1];
        if (f * std::exp(std::fabs(depth)) >= kNyquistMargin || a == 0)
            continue;
        // The phase is the integral of the swung frequency f 2^(c sin(2 pi v t)),
        // taken sample by sample.
        double p = phase(random);
        for (std::size_t n = 0; n < signal.size(); ++n) {
            const double t = double(n) / kSoundRate;
            const double swing = std::exp(depth * std::sin(2 * kPi * note.vibratoHz * t));
            signal[n] += a * std::pow(10.0, -note.decayDbPerSecond * t / 20) * std::sin(p);
            p += 2 * kPi * f * swing / kSoundRate;
        }
    }
    for (std::size_t h = 1; h <= note.hum.size(); ++h) {
        const double p = phase(random);
        for (std::size_t n = 0; n < signal.size(); ++n)
            signal[n] += note.hum[h - 1] *
                         std::sin(2 * kPi * note.humHz * double(h) * double(n) / kSoundRate + p);
    }
    std::vector<short> samples(signal.size());
    for (std::size_t n = 0; n < signal.size(); ++n)
        samples[n] = short(std::clamp(std::round(signal[n]), -32768.0, 32767.0));
    return samples;
}

namespace {
double noteHz(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

double fromDb(double db)
{
    return std::pow(10.0, db / 20);
}

// Partials rising to a broad maximum around `centre` Hz (a body's
// resonance over a log-frequency bell), the fundamental `fundamentalDb`
// under it.
std::vector<double> humpSeries(double f0, double stiffness, double centre, double fundamentalDb)
{
    std::vector<double> amplitudes{fromDb(fundamentalDb)};
    for (int k = 2; k * f0 * std::sqrt(1 + stiffness * k * k) < kNyquistMargin; ++k) {
        const double octaves = std::log2(k * f0 * std::sqrt(1 + stiffness * k * k) / centre);
        amplitudes.push_back(0.04 + 0.96 * std::exp(-octaves * octaves / (2 * 0.45 * 0.45)));
    }
    return amplitudes;
}

// A low piano string: no fundamental to speak of, partial `strongest`
// strongest, those below rising to it and those above falling away.
std::vector<double> pianoSeries(int strongest, double fundamentalDb)
{
    std::vector<double> amplitudes{fromDb(fundamentalDb)};
    for (int k = 2; k <= 40; ++k)
        amplitudes.push_back(k < strongest    ? 0.3 + 0.5 * (k - 2) / std::max(1, strongest - 2)
                             : k == strongest ? 1.0
                                              : 0.7 * std::pow(0.88, k - strongest));
    return amplitudes;
}
// A note whose partials lie at `note.ratios`, scaled as series() scales.
SeriesNote withRatios(SeriesNote note)
{
    double power = 0;
    for (double a : note.amplitudes)
        power += a * a;
    note.peak = 8000 / std::sqrt(std::max(1.0, power));
    return note;
}

SeriesNote series(double frequency, std::vector<double> amplitudes)
{
    SeriesNote note;
    note.frequency = frequency;
    // The partials' powers add up to a sine's at the usual peak: a series of
    // many partials does not clip.
    double power = 0;
    for (double a : amplitudes)
        power += a * a;
    note.peak = 8000 / std::sqrt(std::max(1.0, power));
    note.amplitudes = std::move(amplitudes);
    return note;
}

std::vector<MissFixture> buildMissFixtures()
{
    constexpr double kAlways = std::numeric_limits<double>::infinity();
    std::vector<MissFixture> fixtures;
    // The rows' names that are built here, kept for the program's life: the
    // list is built once (getMissFixtures), so none is ever dropped.
    static std::deque<std::string> rows;
    // A two-operator FM organ: its 3rd partial strongest at 3.006 times the
    // fundamental, the fundamental and the 2nd at 0.4 of it.
    const std::vector<double> organ{0.4, 0.4, 1.0, 0.25, 0.15, 0.1};
    const struct {
        const char* row;
        int key;
        double cents;
    } organs[] = {
        {"C3, steady", 48, 0},          {"G4, steady", 67, 0},
        {"D5, steady", 74, 0},          {"C3, +-25 c vibrato", 48, 25},
        {"G4, +-25 c vibrato", 67, 25}, {"D5, +-25 c vibrato", 74, 25},
        {"C3, +-50 c vibrato", 48, 50}, {"G4, +-50 c vibrato", 67, 50},
        {"D5, +-50 c vibrato", 74, 50},
    };
    for (const auto& o : organs) {
        SeriesNote n = series(noteHz(o.key), organ);
        n.oddPartial = 3;
        n.oddRatio = 3.006;
        n.vibratoCents = o.cents;
        fixtures.push_back({"FM organ, strong 3rd", o.row, n, 2.0, kAlways});
    }
    // Stiff low strings: the fundamental 6 to 13 dB down, the strongest
    // partials where the body rings, 1.3 to 3 kHz.
    const struct {
        const char* row;
        int key;
        double stiffness, centre, db;
    } stiff[] = {
        {"E1, B 2e-4, 1.3 kHz, -6 dB", 28, 2e-4, 1300, -6},
        {"G1, B 3e-4, 2 kHz, -10 dB", 31, 3e-4, 2000, -10},
        {"A1, B 1e-4, 3 kHz, -13 dB", 33, 1e-4, 3000, -13},
        {"B1, B 2e-4, 2.5 kHz, -9 dB", 35, 2e-4, 2500, -9},
    };
    for (const auto& s : stiff) {
        SeriesNote n =
            series(noteHz(s.key), humpSeries(noteHz(s.key), s.stiffness, s.centre, s.db));
        n.stiffness = s.stiffness;
        n.decayDbPerSecond = 3;
        fixtures.push_back({"stiff low string", s.row, n, 2.0, kAlways});
    }
    // A weak fundamental under a strong 3rd.
    {
        SeriesNote reed = series(noteHz(79), {fromDb(-40), 0.3, 1.0, 0.4, 0.2});
        fixtures.push_back({"weak fundamental, strong 3rd", "reed G5, -40 dB", reed, 2.0, kAlways});
        SeriesNote pluck = series(noteHz(49), {fromDb(-37), fromDb(-5), 1.0, 0.5, 0.3, 0.2, 0.1});
        pluck.decayDbPerSecond = 4;
        fixtures.push_back(
            {"weak fundamental, strong 3rd", "plucked C#3, -37/-5/0 dB", pluck, 2.0, kAlways});
    }
    // Low piano strings, the fundamental 64 to 71 dB down.
    const struct {
        const char* row;
        int key, strongest;
        double db;
    } pianos[] = {
        {"A0, 4th strongest, -64 dB", 21, 4, -64},
        {"C1, 5th strongest, -68 dB", 24, 5, -68},
        {"E1, 6th strongest, -71 dB", 28, 6, -71},
        {"C#1, 4th strongest, -71 dB", 25, 4, -71},
    };
    for (const auto& p : pianos) {
        SeriesNote n = series(noteHz(p.key), pianoSeries(p.strongest, p.db));
        n.stiffness = 2e-4;
        n.decayDbPerSecond = 2;
        fixtures.push_back({"low piano, fundamental missing", p.row, n, 2.0, kAlways});
    }
    // Notes over hum 10 dB below them whose 9th or 11th subharmonic lies on
    // the mains, held and dying under the hum.
    const struct {
        const char* row;
        double frequency, mains;
    } hums[] = {
        {"450 Hz over 50 Hz (9th)", 450, 50},
        {"550 Hz over 50 Hz (11th)", 550, 50},
        {"540 Hz over 60 Hz (9th)", 540, 60},
        {"E5 over 60 Hz (11th)", noteHz(76), 60},
        // A grid running 0.35 Hz fast (12 cents).
        {"453 Hz over 50.35 Hz (9th)", 9 * 50.35, 50.35},
    };
    for (const auto& h : hums) {
        SeriesNote n = series(h.frequency, {1.0, 0.5, 0.25});
        n.humHz = h.mains;
        for (double share : {1.0, 0.5, 0.3, 0.2, 0.15})
            n.hum.push_back(share * fromDb(-10) * n.peak);
        fixtures.push_back({"note over hum", h.row, n, 2.0, kAlways});
        // From -10 dBFS down at 10 dB a second over hum at -30 dBFS: under
        // the hum after 2 s.
        const double scale = 32768 * fromDb(-10) / n.peak;
        n.peak *= scale;
        for (double& hum : n.hum)
            hum *= scale * fromDb(-10);
        n.decayDbPerSecond = 10;
        fixtures.push_back({"note dying under hum", h.row, n, 5.0, 2.0});
    }
    // Bowed and blown tones already sharp, under a +-50 c vibrato at 5.5 Hz.
    const struct {
        const char* row;
        int key;
        double sharp;
    } vibratos[] = {
        {"G3 bowed, +10 c", 55, 10},
        {"D4 blown, +25 c", 62, 25},
        {"A4 bowed, +40 c", 69, 40},
        {"E5 blown, +30 c", 76, 30},
    };
    for (const auto& v : vibratos) {
        SeriesNote n = series(noteHz(v.key), {1.0, 0.6, 0.45, 0.3, 0.2, 0.12});
        n.detuneCents = v.sharp;
        n.vibratoCents = 50;
        fixtures.push_back({"wide vibrato on a sharp tone", v.row, n, 3.0, kAlways});
    }
    // Drawbar registrations: each drawbar a sine at its footage's ratio to
    // the 8' note (16' 5 1/3' 8' 4' 2 2/3' 2' 1 3/5' 1 1/3' 1'), its level
    // 0 to 8 in 3 dB steps (8 full, 0 out). The note is the 8' key's.
    const double footage[] = {0.5, 1.5, 1, 2, 3, 4, 5, 6, 8};
    const struct {
        const char* name;
        const char* levels; // nine digits, 16' first
    } registrations[] = {
        {"strong 3rd over a soft 8'", "005080000"},
        {"strong 3rd, 8' and 4' soft", "005580000"},
        {"strong 5th over a soft 8'", "006000800"},
        {"5 1/3' + 8'", "088000000"},
        {"5 1/3' + 8' + 4'", "088800000"},
        {"equal 8' and 2 2/3'", "008080000"},
        {"8' 4' 2 2/3' 2' full", "008888000"},
        {"16' 8' 2 2/3' (gospel)", "808080000"},
    };
    const int drawbarKeys[] = {28, 36, 43, 52, 60, 69, 77, 86, 96}; // E1 .. C7
    for (const auto& r : registrations) {
        for (const int key : drawbarKeys) {
            SeriesNote n;
            n.frequency = noteHz(key);
            for (int b = 0; b < 9; ++b) {
                const int level = r.levels[b] - '0';
                if (level == 0)
                    continue;
                n.ratios.push_back(footage[b]);
                n.amplitudes.push_back(fromDb(-3.0 * (8 - level)));
            }
            n = withRatios(n);
            static const char* const names[] = {"C", "C#", "D", "Eb", "E", "F",
                                                "F#", "G", "Ab", "A", "Bb", "B"};
            rows.push_back(std::string(r.name) + ", " + names[key % 12] +
                           std::to_string(key / 12 - 1));
            MissFixture fx{"drawbar organ", rows.back().c_str(), n, 1.5, kAlways};
            // With the 16' out the note's own fundamental sounds an octave
            // under the key: either is the key's name.
            if (r.levels[0] != '0')
                fx.accepted = {n.frequency, 0.5 * n.frequency};
            fixtures.push_back(fx);
        }
    }
    // Two notes at once, two sines or two harmonic tones (1 : 0.5 : 0.33 :
    // 0.25 : 0.2 : 0.17), the upper at the octave, fifth, fourth or major
    // third of the lower, 0, 6 or 12 dB stronger or weaker: the reading is
    // one of the two (a sine in its own octave), never a note neither plays.
    const struct {
        const char* name;
        double ratio;
    } intervals[] = {{"octave", 2.0}, {"fifth", 1.4983}, {"fourth", 1.3348}, {"major third", 1.2599}};
    const double twoLows[] = {110.0, 440.0, 1046.5};
    for (const bool harmonic : {false, true}) {
        for (const auto& i : intervals) {
            for (const double db : {0.0, 6.0, -6.0, 12.0, -12.0}) {
                for (const double low : twoLows) {
                    SeriesNote n;
                    n.frequency = low;
                    const int count = harmonic ? 6 : 1;
                    for (int k = 1; k <= count; ++k) {
                        n.ratios.push_back(k);
                        n.amplitudes.push_back(1.0 / k);
                        n.ratios.push_back(k * i.ratio);
                        n.amplitudes.push_back(fromDb(db) / k);
                    }
                    n = withRatios(n);
                    char row[96];
                    std::snprintf(row, sizeof row, "%s, %.0f Hz, the upper %+.0f dB", i.name, low,
                                  db);
                    rows.push_back(row);
                    MissFixture fx{harmonic ? "two harmonic tones" : "two sines",
                                   rows.back().c_str(), n, 1.0, kAlways};
                    fx.accepted = {low, low * i.ratio};
                    fx.anyOctave = harmonic;
                    fixtures.push_back(fx);
                }
            }
        }
    }
    // A vibraphone-like bar: modes at 1, 3.9 and 9.2 times the note, the
    // second the strongest at the stroke, dying away.
    for (const int key : {53, 60, 67, 74, 81, 89}) { // F3 .. F6
        SeriesNote n;
        n.frequency = noteHz(key);
        n.ratios = {1.0, 3.9, 9.2};
        n.amplitudes = {0.6, 1.0, 0.3};
        n = withRatios(n);
        n.decayDbPerSecond = 6;
        rows.push_back(std::string("F3 .. F6, key ") + std::to_string(key));
        fixtures.push_back({"vibraphone-like bar", rows.back().c_str(), n, 2.0, kAlways});
    }
    // A stiff string late in its decay: its 3rd partial rings on, the
    // fundamental and the 2nd at 0.38 of it, the 4th and higher faded under
    // what counts as a partial.
    for (const int key : {40, 45, 50, 55}) { // E2 .. G3
        SeriesNote n = series(noteHz(key), {0.38, 0.38, 1.0, 0.01, 0.005});
        n.stiffness = 1.5e-4;
        n.decayDbPerSecond = 3;
        rows.push_back("3rd ringing on, B 1.5e-4, key " + std::to_string(key));
        fixtures.push_back({"stiff string late in its decay", rows.back().c_str(), n, 2.0, kAlways});
    }
    // An electric piano's top notes whose 5th partial rings strongest, near
    // the top of the spectrum: its 6th and higher lie past 4 kHz, unseen.
    for (const int key : {77, 79, 81, 83}) { // F5 .. B5
        SeriesNote n = series(noteHz(key), {0.5, 0.25, 0.3, 0.4, 1.0, 0.3, 0.2});
        n.decayDbPerSecond = 4;
        rows.push_back("5th strongest, key " + std::to_string(key));
        fixtures.push_back({"electric piano, top notes", rows.back().c_str(), n, 2.0, kAlways});
    }
    // The lowest piano strings late in their note: the fundamental 65 dB
    // down, the 13th partial strongest.
    for (const int key : {21, 23, 25, 28}) {
        SeriesNote n = series(noteHz(key), pianoSeries(13, -65));
        n.stiffness = 2e-4;
        n.decayDbPerSecond = 2;
        rows.push_back("13th strongest, -65 dB, key " + std::to_string(key));
        fixtures.push_back({"low piano, 13th strongest", rows.back().c_str(), n, 2.0, kAlways});
    }
    return fixtures;
}
} // namespace

std::vector<MissFixture> getMissFixtures()
{
    static const std::vector<MissFixture> all = buildMissFixtures();
    return all;
}

namespace {
// The nearest note from A0 up by distance in Hz, as the note table picks it;
// -1 for no reading.
int notePosition(double f)
{
    if (!(f > 0))
        return -1;
    int best = 21;
    for (int n = 21; n < 128; ++n)
        if (std::fabs(f - noteHz(n)) < std::fabs(f - noteHz(best)))
            best = n;
    return best;
}
} // namespace

bool isRightReading(const MissFixture& fixture, double reading, double seconds)
{
    if (reading == 0 && seconds >= fixture.blankFrom)
        return true;
    const int read = notePosition(reading);
    if (read < 0)
        return false;
    std::vector<double> accepted = fixture.accepted;
    if (accepted.empty())
        accepted.push_back(fixture.note.frequency * std::pow(2.0, fixture.note.detuneCents / 1200));
    for (const double f : accepted) {
        const int want = notePosition(f);
        if (read == want || (fixture.anyOctave && (read - want) % 12 == 0))
            return true;
    }
    return false;
}
