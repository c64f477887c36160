// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The pitch finder at the margins of notes and of the range: below the
// lowest note, stiff low strings, a missing fundamental, a cluster where the
// fundamental lies, hum under a note, an offset that steps with a note, a
// note dying away, and noise.
#include "analysis/ffthandler.h"
#include "analysis/notemanager.h"
#include "analysis/pitchfinder.h"
#include "programsizes.h"
#include "support/mathconstants.h"
#include "synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kPoints = kTransformLength;
constexpr double kRate = kSampleRate;
constexpr int kBlock = kBlockFrames;

double centsBetween(double estimate, double truth)
{
    return 1200 * std::log2(estimate / truth);
}

double noteFrequency(int midiNote)
{
    return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
}

// Amplitude (in steps) of a sine at `dbfs` against a full-scale sine.
double sineAmplitude(double dbfs)
{
    return 32768.0 * std::pow(10.0, dbfs / 20);
}

std::vector<short> toSamples(const std::vector<double>& signal)
{
    std::vector<short> samples(signal.size());
    for (std::size_t n = 0; n < signal.size(); ++n)
        samples[n] = short(std::clamp(std::round(signal[n]), -32768.0, 32767.0));
    return samples;
}

void addSine(std::vector<double>& signal, double frequency, double amplitude, double phase)
{
    for (std::size_t n = 0; n < signal.size(); ++n)
        signal[n] += amplitude * std::sin(2 * kPi * frequency * double(n) / kRate + phase);
}

// The refresh's analysis: one ring, or a sound fed into the ring block by
// block as the capture fills it, a reading after every block (one finder
// throughout, as the window keeps one).
class Reader
{
public:
    double read(std::vector<short> ring, int oldest = 0)
    {
        return finder.getFrequency(fft.computeFFT(ring.data()), ring.data(), oldest);
    }

    // The rule that decided the last reading.
    PitchRule rule() const { return finder.getRule(); }

    std::vector<double> stream(const std::vector<short>& sound,
                               std::vector<PitchRule>* rules = nullptr)
    {
        std::vector<short> ring(kPoints, 0);
        int position = 0;
        std::vector<double> readings;
        for (std::size_t b = 0; b + kBlock <= sound.size(); b += kBlock) {
            for (int i = 0; i < kBlock; ++i) {
                ring[std::size_t(position)] = sound[b + std::size_t(i)];
                position = (position + 1) % kPoints;
            }
            readings.push_back(
                finder.getFrequency(fft.computeFFT(ring.data()), ring.data(), position));
            if (rules)
                rules->push_back(finder.getRule());
        }
        return readings;
    }

private:
    FFTHandler fft{kPoints};
    PitchFinder finder{kPoints, kRate};
};

// The time (s) at which the ring is full after block `b` of a stream.
double blockEnd(std::size_t b)
{
    return double((b + 1) * kBlock) / kRate;
}

// --- Nothing below the lowest note -----------------------------------------

struct LowCase {
    const char* why;
    std::function<std::vector<short>()> sound;
};

void PrintTo(const LowCase& c, std::ostream* os)
{
    *os << c.why;
}

class BelowTheLowestNote : public ::testing::TestWithParam<LowCase>
{
};

TEST_P(BelowTheLowestNote, ShowsNothing)
{
    // Before the floor, each of these read a few hertz: "A" far flat, for
    // a frequency no instrument plays.
    Reader reader;
    const std::vector<double> readings = reader.stream(GetParam().sound());
    for (std::size_t b = kPoints / kBlock; b < readings.size(); ++b)
        ASSERT_EQ(readings[b], 0.0) << "at " << blockEnd(b) << " s";
}

std::vector<short> lowSine(double frequency)
{
    std::vector<double> signal(std::size_t(3 * kRate), 0.0);
    addSine(signal, frequency, 8000, 0.3);
    return toSamples(signal);
}

// A room's rumble: white noise through a leaky integrator (its spectrum
// falls 6 dB an octave from a few hertz up), scaled to `dbfs` RMS.
std::vector<short> rumble(double dbfs, unsigned seed, double seconds = 3)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> white(0, 1);
    std::vector<double> signal(std::size_t(seconds * kRate));
    double state = 0, power = 0;
    for (double& s : signal) {
        state = 0.995 * state + white(random);
        s = state;
        power += s * s;
    }
    const double scale = sineAmplitude(dbfs) / std::sqrt(2 * power / double(signal.size()));
    for (double& s : signal)
        s *= scale;
    return toSamples(signal);
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, BelowTheLowestNote,
    ::testing::Values(LowCase{"a 10 Hz tone", [] { return lowSine(10.0); }},
                      LowCase{"a 20 Hz tone", [] { return lowSine(20.0); }},
                      // Its lobe reaches the lowest bin sought, and refines to 24.4 Hz.
                      LowCase{"a 24.4 Hz tone", [] { return lowSine(24.4); }},
                      // The ring holds the step from 0 to the offset for half a second.
                      LowCase{"an offset stepping in and out",
                              [] {
                                  std::vector<short> s(std::size_t(4 * kRate), 0);
                                  std::fill(s.begin() + 8000, s.begin() + 20000, short(12000));
                                  return s;
                              }},
                      LowCase{"rumble at -70 dBFS", [] { return rumble(-70, 1); }},
                      LowCase{"rumble at -30 dBFS", [] { return rumble(-30, 2); }}));

TEST(BelowTheLowestNoteEdge, ALowAIsStillRead)
{
    // A0, 27.5 Hz, the lowest piano key, lies just above the floor.
    Reader reader;
    std::vector<double> signal(kPoints, 0.0);
    addSine(signal, 27.5, 8000, 1.0);
    EXPECT_NEAR(centsBetween(reader.read(toSamples(signal)), 27.5), 0.0, 0.5);
}

// --- Stiff strings -------------------------------------------------------------

struct StiffCase {
    int key;            // MIDI note: 21 is A0, 28 E1
    double stiffness;   // B: partial k at k f0 sqrt(1 + B k^2)
    int strongest;      // the partial that is strongest
    double fundamental; // its amplitude against the strongest
};

void PrintTo(const StiffCase& c, std::ostream* os)
{
    *os << "key " << c.key << ", B " << c.stiffness << ", partial " << c.strongest
        << " strongest, fundamental at " << c.fundamental;
}

// A low piano string: partials up to 4 kHz rising to the strongest and
// falling after it.
std::vector<short> stiffString(const StiffCase& c, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0, 2 * kPi);
    const double f0 = noteFrequency(c.key);
    std::vector<double> signal(kPoints, 0.0);
    for (int k = 1; k <= 80; ++k) {
        const double fk = k * f0 * std::sqrt(1 + c.stiffness * k * k);
        if (fk > 3900)
            break;
        const double share = k == 1             ? c.fundamental
                             : k == c.strongest ? 1.0
                             : k < c.strongest  ? 0.15 + 0.3 * k / c.strongest
                                                : 0.5 * std::pow(0.93, k - c.strongest);
        addSine(signal, fk, 6000 * share, phase(random));
    }
    return toSamples(signal);
}

class StiffString : public ::testing::TestWithParam<StiffCase>
{
protected:
    Reader reader;
    NoteManager notes;
};

TEST_P(StiffString, ReadsItsKeyAtItsFundamental)
{
    // Dividing the stretched strongest partial by its number lands a
    // semitone or more sharp (or on a wrong harmonic number: several
    // octaves up); the fundamental's own peak is the key.
    const StiffCase& c = GetParam();
    const double f0 = noteFrequency(c.key);
    const double own = f0 * std::sqrt(1 + c.stiffness); // the fundamental itself
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const double f = reader.read(stiffString(c, seed));
        ASSERT_EQ(notes.getNearFreqPosition(f), notes.getNearFreqPosition(f0))
            << f << " Hz, seed " << seed;
        EXPECT_NEAR(centsBetween(f, own), 0.0, 20.0) << f << " Hz, seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    LowPiano, StiffString,
    ::testing::Values(StiffCase{21, 2.8e-4, 13, 0.2}, StiffCase{21, 2.8e-4, 20, 0.2},
                      StiffCase{22, 1e-4, 20, 0.2}, StiffCase{23, 2.8e-4, 13, 0.4},
                      StiffCase{24, 5e-4, 13, 0.2}, StiffCase{25, 2.8e-4, 20, 0.5},
                      StiffCase{26, 1e-4, 13, 0.2}, StiffCase{27, 5e-4, 20, 0.2},
                      StiffCase{28, 2.8e-4, 13, 0.2}, StiffCase{28, 1e-4, 8, 0.2},
                      // No stretch: the far harmonic numbers with a weak fundamental.
                      StiffCase{24, 0.0, 13, 0.2},
                      // A small piano's short bass string, near the stiffest
                      // followed: its 20th partial a semitone and a half sharp.
                      // Followed only to 4.5e-4, the series loses it and the
                      // reading lands octaves up.
                      StiffCase{24, 5.5e-4, 20, 0.2}));

TEST(StiffStringFrequency, IsTheFundamentalsOwnNotThePartialsShare)
{
    // A0 with B = 5e-4 and its 8th partial strongest: the partial divided
    // by 8 is 27 cents sharp of the fundamental, which is what is shown.
    Reader reader;
    const StiffCase c{21, 5e-4, 8, 0.4};
    const double own = noteFrequency(21) * std::sqrt(1 + c.stiffness);
    EXPECT_NEAR(centsBetween(reader.read(stiffString(c, 7)), own), 0.0, 3.0);
}

TEST(StiffStringFrequency, ASlightlyStiffStringIsReadAtItsOwnFundamental)
{
    // A0 with B = 1.35e-4, its 8th partial strongest: the fundamental lies
    // 0.06 bins (7.4 cents) under the partial divided by 8. Taken for a
    // clean fundamental's stray (0.067 bins allowed instead of 0.05), the
    // share is read and the lowest string is tuned 7 cents flat.
    Reader reader;
    const StiffCase c{21, 1.35e-4, 8, 0.4};
    const double own = noteFrequency(21) * std::sqrt(1 + c.stiffness);
    EXPECT_NEAR(centsBetween(reader.read(stiffString(c, 7)), own), 0.0, 3.0);
}

// --- A missing fundamental -----------------------------------------------------

struct PluckCase {
    const char* why;
    int key;
    double fundamental; // against the strongest, the 3rd
    double stiffness;
    double decaySeconds; // of the 3rd partial; higher ones faster
};

void PrintTo(const PluckCase& c, std::ostream* os)
{
    *os << c.why;
}

class LowPluck : public ::testing::TestWithParam<PluckCase>
{
protected:
    Reader reader;
    NoteManager notes;
};

TEST_P(LowPluck, IsNamedAsItsFundamentalNotItsFifth)
{
    // A low plucked or bowed string whose body passes almost none of its
    // fundamental, its 3rd partial strongest: the strongest partial alone
    // names the fifth above, for the whole note.
    const PluckCase& c = GetParam();
    const double f0 = noteFrequency(c.key);
    const double shares[] = {c.fundamental, 0.5, 1, 0.6, 0.4, 0.3, 0.2, 0.15, 0.1, 0.08};
    std::mt19937 random(unsigned(c.key));
    std::uniform_real_distribution<double> phase(0, 2 * kPi);
    std::vector<double> signal(kPoints, 0.0);
    for (int k = 1; k <= 10; ++k) {
        const double fk = k * f0 * std::sqrt(1 + c.stiffness * k * k);
        const double p = phase(random), rate = k / (3 * c.decaySeconds);
        for (int n = 0; n < kPoints; ++n)
            signal[std::size_t(n)] += 8000 * shares[k - 1] * std::exp(-rate * n / kRate) *
                                      std::sin(2 * kPi * fk * n / kRate + p);
    }
    const double f = reader.read(toSamples(signal));
    EXPECT_EQ(notes.getNearFreqPosition(f), notes.getNearFreqPosition(f0)) << f << " Hz";
    EXPECT_NEAR(centsBetween(f, f0), 0.0, 10.0) << f << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Strings, LowPluck,
    ::testing::Values(PluckCase{"Ab1, fundamental at 0.01", 32, 0.01, 0.0, 2.0},
                      PluckCase{"Ab1, no fundamental, stiff", 32, 0.0, 3e-4, 2.0},
                      PluckCase{"E1, fundamental at 0.005, fast decay", 28, 0.005, 1e-4, 0.5},
                      PluckCase{"A1, fundamental at 0.015", 33, 0.015, 1e-4, 1.0},
                      PluckCase{"F#2 bowed, fundamental at 0.01", 42, 0.01, 0.0, 100.0},
                      PluckCase{"Ab2 bowed, no fundamental", 44, 0.0, 0.0, 100.0}));

TEST(LowPluckSeries, AnOctaveOverNoFundamentalReadsTheFundamental)
{
    // A sampled piano's A0: no fundamental, its 2nd partial strongest and
    // the 3rd to the 8th at 0.5 to 0.13. It read A1, the right name with
    // the frequency an octave high.
    const double f0 = 27.5, shares[] = {0, 1, 0.47, 0.33, 0.13, 0.14, 0.16, 0.13};
    std::vector<double> signal(kPoints, 0.0);
    for (int k = 1; k <= 8; ++k)
        addSine(signal, k * f0, 6000 * shares[k - 1], 0.5 * k);
    Reader reader;
    EXPECT_NEAR(centsBetween(reader.read(toSamples(signal)), f0), 0.0, 1.0);
}

// --- A cluster where the fundamental lies ---------------------------------------

// A ring of steady sines: (Hz, amplitude) pairs, each with a phase of its own.
std::vector<short> sinesRing(const std::vector<std::pair<double, double>>& sines)
{
    std::vector<double> signal(kPoints, 0.0);
    double phase = 0.4;
    for (const auto& [frequency, amplitude] : sines) {
        addSine(signal, frequency, amplitude, phase);
        phase += 1.3;
    }
    return toSamples(signal);
}

// A ring of sines, and the frequency it must read within `cents`.
struct SinesCase {
    const char* why;
    std::vector<std::pair<double, double>> sines;
    double expected; // Hz
    double cents;    // how near the reading must be
};

void PrintTo(const SinesCase& c, std::ostream* os)
{
    *os << c.why;
}

class SinesRing : public ::testing::TestWithParam<SinesCase>
{
};

TEST_P(SinesRing, ReadsItsNote)
{
    const SinesCase& c = GetParam();
    Reader reader;
    const double f = reader.read(sinesRing(c.sines));
    EXPECT_NEAR(centsBetween(f, c.expected), 0.0, c.cents) << f << " Hz";
}

// The series above names the note.
INSTANTIATE_TEST_SUITE_P(
    ClusterAtTheFundamental, SinesRing,
    ::testing::Values(
        // A low pizzicato's C#2: two components 55 cents either side of the
        // note, the upper one strongest, which read D. Its partials 2 .. 6
        // lie at k 69.3 Hz: the 2nd, refined and halved, is the note.
        SinesCase{"C#2 with components at 67.2 and 71.5 Hz",
                  {{67.2, 7200},
                   {71.5, 8000},
                   {138.59, 2800},
                   {207.89, 400},
                   {277.18, 1000},
                   {346.48, 320},
                   {415.77, 240}},
                  69.296,
                  0.5},
        // The strongest component on a bin's centre (109: 212.89 Hz, 59 cents
        // flat, Ab), so that its two largest bins put it where the
        // refinement does; the one at bin 116 (226.56 Hz) makes it no clear
        // tone, and the series above is A3's.
        SinesCase{"A3 whose strongest component lies 59 cents flat",
                  {{212.890625, 8000},
                   {226.5625, 4000},
                   {440.0, 2400},
                   {660.0, 1600},
                   {880.0, 800},
                   {1100.0, 400}},
                  220.0,
                  0.5},
        // The same with the component at bin 116 at 0.35: still a rival
        // that makes it no clear tone (asked for 0.4, the tuner names Ab).
        SinesCase{"A3 whose strongest component lies 59 cents flat, its rival at 0.35",
                  {{212.890625, 8000},
                   {226.5625, 2800},
                   {440.0, 2400},
                   {660.0, 1600},
                   {880.0, 800},
                   {1100.0, 400}},
                  220.0,
                  0.5},
        // F#1 whose two components lie one bin apart (48.3 and 46.3 Hz): one
        // lobe, no second peak, but its two largest bins put it 0.2 bins off
        // its refined frequency, which reads G. The 2nd partial is 92.5 Hz.
        SinesCase{
            "F#1 with components one bin apart",
            {{48.3, 8000}, {46.3, 5600}, {92.5, 2400}, {138.75, 400}, {185.0, 1200}, {231.25, 400}},
            46.25,
            0.5},
        // The lower component at 0.55: its two largest bins put it just past
        // 0.1 bins off its refined frequency, farther than a steady tone's
        // lie (allowed 0.133, it passes for one and reads G).
        SinesCase{
            "F#1 with components one bin apart, the lower at 0.55",
            {{48.3, 8000}, {46.3, 4400}, {92.5, 2400}, {138.75, 400}, {185.0, 1200}, {231.25, 400}},
            46.25,
            0.5},
        // A G2 sine, one clear tone, and an F#3 with its 2nd and 3rd
        // partials (a major seventh above): F#3 lies in the G2's octave
        // window and its partials stand at k 92.5 Hz, but a clear strongest
        // partial is its own fundamental: 98 Hz, not 92.5.
        SinesCase{"a clear G2 under an F#3",
                  {{98.0, 8000}, {185.0, 4000}, {370.0, 2000}, {555.0, 1000}},
                  98.0,
                  0.05},
        // The same G2 with a weak component a semitone above at 0.25 (a
        // neighbouring string ringing in sympathy): no rival, the G2 is still
        // one clear tone (a rival from 0.225 up would name it F#2).
        SinesCase{"a clear G2 with a weak component a semitone above, under an F#3",
                  {{98.0, 8000}, {104.0, 2000}, {185.0, 4000}, {370.0, 2000}, {555.0, 1000}},
                  98.0,
                  0.1},
        // A2 with a component a semitone below (0.6) and no 2nd partial: the
        // strongest peak near its octave is a stray at 208 Hz, but the 3rd,
        // 4th and 5th stand at k 110 Hz, none at k 104 Hz: the strongest is
        // the fundamental (its refinement pulled 1.3 cents by the component).
        SinesCase{"A2 with a stray near its octave and its own series above",
                  {{110.0, 8000},
                   {103.83, 4800},
                   {208.0, 2400},
                   {330.0, 1600},
                   {440.0, 1600},
                   {550.0, 1600}},
                  110.0,
                  2.0}));

// A tone with weak tones below or above it that are not the whole series of
// a lower fundamental: read as itself, for the harmonic sum charges every
// partial such a fundamental would put below twice the tone and lacks.
INSTANTIATE_TEST_SUITE_P(NoSeriesBelow, SinesRing,
                         ::testing::Values(
                             // An organ's quint: a weak tone a fifth above and the octave, nothing
                             // at 2.5 or 3.5 times half of it. 110 Hz explains the quint, but
                             // sounds nowhere and has one odd partial: a note and its quint,
                             // the stronger shown.
                             SinesCase{"a 220 Hz tone with a weak fifth above",
                                       {{220.0, 8000}, {330.0, 2500}, {440.0, 2000}},
                                       220.0,
                                       0.5},
                             // Weak tones at two thirds and four thirds of it, nothing at five
                             // thirds: 200 Hz explains the three but sounds nowhere, with one
                             // odd partial: two notes, the stronger (12 dB over 400 Hz) shown.
                             SinesCase{"a 600 Hz tone over part of a series below",
                                       {{600.0, 8000}, {400.0, 2000}, {800.0, 2000}},
                                       600.0,
                                       0.5}));

// Partials that the strongest leaves unexplained, at 0.2 of it and out of
// step with its period (11% of their energy), and a weak fundamental that
// explains them all: the series whose 4th partial is strongest, as a
// drawbar organ's 2' over a soft 8', 4' and 2 2/3' sounds it. Above the
// ring's highest partial no partial is missing: nothing sounds there.
INSTANTIATE_TEST_SUITE_P(SeriesUnderTheStrongest, SinesRing,
                         ::testing::Values(SinesCase{
                             "a 1 kHz 4th partial over a weak 250 Hz fundamental, its 2nd and 3rd",
                             {{1000.0, 8000}, {250.0, 400}, {500.0, 1600}, {750.0, 1600}},
                             250.0,
                             0.5}));

// Two notes that no third plays, partials 2 and 3 of a root that sounds
// nowhere: the stronger is shown, the lower at equal level (within 4.5 dB:
// a drawbar's step is 3).
INSTANTIATE_TEST_SUITE_P(
    TwoNotes, SinesRing,
    ::testing::Values(
        SinesCase{"a 5 1/3' drawbar one step over the 8'", {{392.44, 11300}, {261.63, 8000}}, 261.63,
                  0.5},
        SinesCase{"two sines a fifth apart, the upper 6 dB stronger",
                  {{440.0, 4000}, {659.26, 8000}},
                  659.26,
                  0.5}));

// A swing has sidebands on both sides of its mean; components on one side
// are other tones, and the strongest is read as itself.
INSTANTIATE_TEST_SUITE_P(
    NoSwing, SinesRing,
    ::testing::Values(
        // Two components below A4 within a semitone and a half (at 0.5 and
        // 0.4): their centroid with it would read 33 cents flat.
        SinesCase{"A4 with two components below it",
                  {{440.0, 8000}, {420.0, 4000}, {405.0, 3200}, {880.0, 2400}, {1320.0, 1600}},
                  440.0,
                  0.5}));

// --- Hum under a note ------------------------------------------------------------

struct HumCase {
    const char* why;
    double mains;  // Hz
    int harmonics; // the hum's own harmonics, 1 for none
    double share;  // each against the note's fundamental
};

void PrintTo(const HumCase& c, std::ostream* os)
{
    *os << c.why;
}

class NoteOverHum : public ::testing::TestWithParam<HumCase>
{
protected:
    Reader reader;
    NoteManager notes;
};

TEST_P(NoteOverHum, TheNoteNotTheHumIsNamed)
{
    // Notes E2 .. E5 (partials 1 : 0.5 : 0.25) over steady hum: a hum peak
    // near the note's d-th subharmonic passed for its fundamental, and the
    // tuner named G or Ab (50 Hz), Bb or B (60 Hz). F4 over 50 Hz and E5
    // over 60 Hz lie within 4 cents of a subharmonic (the 7th, the 11th),
    // where only the partials between tell the hum from a fundamental.
    const HumCase& c = GetParam();
    std::mt19937 random(17);
    std::uniform_real_distribution<double> phase(0, 2 * kPi);
    std::string missed;
    int misses = 0;
    for (int key = 40; key <= 76; ++key) {
        const double f0 = noteFrequency(key);
        std::vector<double> signal(kPoints, 0.0);
        for (int k = 1; k <= 3; ++k)
            addSine(signal, k * f0, 8000 / std::pow(2.0, k - 1), phase(random));
        for (int h = 1; h <= c.harmonics; ++h)
            addSine(signal, h * c.mains, c.share * 8000, phase(random));
        const double f = reader.read(toSamples(signal), 256 * (key % 16));
        if (notes.getNearFreqPosition(f) != notes.getNearFreqPosition(f0)) {
            ++misses;
            missed += " " + notes.getNearNote(f0) + " as " + std::to_string(f) + " Hz";
        }
    }
    EXPECT_EQ(misses, 0) << "missed:" << missed;
}

INSTANTIATE_TEST_SUITE_P(
    Mains, NoteOverHum,
    ::testing::Values(HumCase{"50 Hz with 2nd and 3rd harmonics at 0.35", 50.0, 3, 0.35},
                      HumCase{"60 Hz with 2nd and 3rd harmonics at 0.35", 60.0, 3, 0.35},
                      HumCase{"50 Hz alone at 0.35", 50.0, 1, 0.35},
                      HumCase{"60 Hz alone at 0.35", 60.0, 1, 0.35}));

// A peak at the subharmonic that is strong and in place is taken for the
// fundamental on its own evidence up to the 3rd harmonic number; past it, only
// with more partials between than a hum's own 2nd and 3rd harmonics.
INSTANTIATE_TEST_SUITE_P(
    StrongPeakInPlace, SinesRing,
    ::testing::Values(
        // E5's 11th subharmonic (59.93 Hz) lies 2 cents from 60 Hz: the hum,
        // at 0.35 of the note, passed for its fundamental (Bb). Of the 19
        // partials between, the hum has its 2nd and 3rd.
        SinesCase{"E5 over 60 Hz hum with its 2nd and 3rd harmonics",
                  {{659.26, 8000},
                   {1318.51, 4000},
                   {1977.77, 2000},
                   {60.0, 2800},
                   {120.0, 2800},
                   {180.0, 2800}},
                  659.26,
                  0.5},
        // F4's 7th subharmonic lies 4 cents from 50 Hz: a hum with no
        // harmonics, at half the note, has nothing between.
        SinesCase{"F4 over 50 Hz hum alone",
                  {{349.23, 8000}, {698.46, 4000}, {1046.5, 2000}, {50.0, 4000}},
                  349.23,
                  0.5},
        // A clarinet's low D: odd partials, the 5th strongest, the
        // fundamental at 0.8. Only the 3rd, 7th and 9th of the 7 partials
        // between stand (43%, short of the 60% a weak fundamental needs):
        // more than a hum's two, so the fundamental is read, not the 5th (F#).
        SinesCase{
            "D3 with odd partials, its 5th strongest",
            {{146.83, 6400}, {440.49, 4000}, {734.15, 8000}, {1027.81, 3200}, {1321.47, 2400}},
            146.83,
            0.5},
        // Hum alone whose 3rd harmonic is strongest: at d = 3 the hum's own
        // 2nd harmonic is all there is between, and it reads as the hum, 50 Hz
        // (not 150 Hz, D).
        SinesCase{"50 Hz hum alone, its 3rd harmonic strongest",
                  {{50.0, 4000}, {100.0, 4000}, {150.0, 8000}},
                  50.0,
                  0.5}));

TEST(NoteOverHumStiffness, AHumUnderASubharmonicIsNoStiffStringsFundamental)
{
    // Ab2's 2nd subharmonic (51.9 Hz) lies a bin over 50 Hz hum at half of
    // the note: the hum passes for the series' first partial, but lies lower
    // than any string's stiffness puts a fundamental, so it is not read at
    // its own frequency (G): the name stays Ab.
    Reader reader;
    NoteManager notes;
    const double f =
        reader.read(sinesRing({{103.83, 8000}, {207.65, 4000}, {311.48, 2000}, {50.0, 4000}}));
    EXPECT_EQ(notes.getNearNote(f), "Ab") << f << " Hz";
}

TEST(NoteOverHumAlone, HumAloneReadsAsTheHum)
{
    std::vector<double> signal(kPoints, 0.0);
    addSine(signal, 50.0, 3000, 0.2);
    addSine(signal, 100.0, 1500, 0.9);
    addSine(signal, 150.0, 1000, 1.7);
    Reader reader;
    EXPECT_NEAR(centsBetween(reader.read(toSamples(signal)), 50.0), 0.0, 1.0);
}

// --- An offset that steps with a note -------------------------------------------

struct StepCase {
    double offset;
    double amplitude;
    double f0;
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.f0 << " Hz at " << c.amplitude << " over an offset of " << c.offset;
}

class OffsetStep : public ::testing::TestWithParam<StepCase>
{
};

TEST_P(OffsetStep, TheNotesStartAndEndShowNothingOrTheNote)
{
    // A bowed or blown model with an offset: the offset starts and ends with
    // the note (a 50 ms swell, 1.5 s held). The step leaks a rectangle's
    // spectrum whose strongest bins lie at a few hertz and whose ripples
    // pass for partials: the tuner showed "A" for 0.3 to 0.4 s at each end.
    const StepCase& c = GetParam();
    std::vector<double> signal(std::size_t(4 * kRate), 0.0);
    for (std::size_t n = std::size_t(kRate); n < std::size_t(2.5 * kRate); ++n) {
        const double t = double(n) / kRate;
        const double swell = std::min(1.0, (t - 1) / 0.05);
        signal[n] =
            c.offset + c.amplitude * swell *
                           (std::sin(2 * kPi * c.f0 * t) + 0.5 * std::sin(4 * kPi * c.f0 * t));
    }
    Reader reader;
    NoteManager notes;
    const std::vector<double> readings = reader.stream(toSamples(signal));
    for (std::size_t b = 0; b < readings.size(); ++b)
        if (readings[b] > 0) {
            ASSERT_EQ(notes.getNearFreqPosition(readings[b]), notes.getNearFreqPosition(c.f0))
                << readings[b] << " Hz at " << blockEnd(b) << " s";
        }
}

INSTANTIATE_TEST_SUITE_P(Steps, OffsetStep,
                         ::testing::Values(StepCase{2000, 1000, 82.41}, StepCase{8000, 1000, 82.41},
                                           StepCase{8000, 1000, 196.0},
                                           StepCase{20000, 4000, 196.0},
                                           StepCase{20000, 1000, 55.0},
                                           StepCase{-12000, 2000, 146.83}));

// --- A note dying away ----------------------------------------------------------

struct DecayCase {
    const char* why;
    double f0;
    double dbPerSecond;
    double roomDbfs; // white noise RMS against a full-scale sine; -inf: dither only
};

void PrintTo(const DecayCase& c, std::ostream* os)
{
    *os << c.why;
}

class DyingNote : public ::testing::TestWithParam<DecayCase>
{
};

TEST_P(DyingNote, IsClearedWithinASecondUnderTheFloor)
{
    // A string from -20 dBFS down through -60 to the dither (partials
    // 1 : 0.5 : 0.3). It stayed named until the ring reached the dither,
    // some 4 s after nobody heard it. While it stands above -55 dBFS every
    // reading names it.
    const DecayCase& c = GetParam();
    const double seconds = 60 / c.dbPerSecond + 2;
    std::mt19937 random(4);
    std::normal_distribution<double> room(
        0, std::isfinite(c.roomDbfs) ? sineAmplitude(c.roomDbfs) / std::sqrt(2.0) : 0.0);
    std::uniform_int_distribution<int> dither(-1, 1);
    std::vector<double> signal(std::size_t(seconds * kRate));
    for (std::size_t n = 0; n < signal.size(); ++n) {
        const double t = double(n) / kRate;
        const double a = sineAmplitude(-20 - c.dbPerSecond * t);
        signal[n] = a * (std::sin(2 * kPi * c.f0 * t) + 0.5 * std::sin(4 * kPi * c.f0 * t + 1) +
                         0.3 * std::sin(6 * kPi * c.f0 * t + 2)) +
                    room(random) + dither(random);
    }
    const double below = 40 / c.dbPerSecond; // the fundamental reaches -60 dBFS
    const double audible = 35 / c.dbPerSecond;
    Reader reader;
    NoteManager notes;
    const std::vector<double> readings = reader.stream(toSamples(signal));
    double last = 0;
    for (std::size_t b = kPoints / kBlock; b < readings.size(); ++b) {
        if (blockEnd(b) <= audible) {
            ASSERT_EQ(notes.getNearFreqPosition(readings[b]), notes.getNearFreqPosition(c.f0))
                << readings[b] << " Hz at " << blockEnd(b) << " s";
        }
        if (readings[b] > 0)
            last = blockEnd(b);
    }
    EXPECT_LE(last, below + 1.0) << "under -60 dBFS from " << below << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Decays, DyingNote,
    ::testing::Values(DecayCase{"A1 at 10 dB/s over dither", 55.0, 10, -INFINITY},
                      DecayCase{"A4 at 10 dB/s over dither", 440.0, 10, -INFINITY},
                      DecayCase{"E2 at 10 dB/s over -70 dBFS room noise", 82.41, 10, -70},
                      DecayCase{"C5 at 30 dB/s over -70 dBFS room noise", 523.25, 30, -70},
                      DecayCase{"G3 at 3 dB/s over dither", 196.0, 3, -INFINITY},
                      DecayCase{"A4 at 3 dB/s over -70 dBFS room noise", 440.0, 3, -70}));

TEST(DyingNoteAfter, ASoftNoteAfterADeadOneIsNamed)
{
    // After a note has died away under the floor, a new note that starts
    // there (-65 dBFS, steady) is a rise: it is named.
    std::vector<double> signal(std::size_t(8 * kRate), 0.0);
    for (std::size_t n = 0; n < signal.size(); ++n) {
        const double t = double(n) / kRate;
        if (t < 5)
            signal[n] = sineAmplitude(-20 - 12 * t) * std::sin(2 * kPi * 110.0 * t);
        else
            signal[n] = sineAmplitude(-65) * std::sin(2 * kPi * 293.66 * t);
    }
    Reader reader;
    NoteManager notes;
    const std::vector<double> readings = reader.stream(toSamples(signal));
    ASSERT_EQ(readings[std::size_t(4.9 * kRate / kBlock)], 0.0) << "the A2 has died away";
    for (std::size_t b = std::size_t(6 * kRate / kBlock); b < readings.size(); ++b)
        ASSERT_EQ(notes.getNearNote(readings[b]), "D") << readings[b] << " Hz at " << blockEnd(b);
}

TEST(DyingNoteAfter, ANoteThatFallsUnderTheFloorAndHoldsThereIsCleared)
{
    // A sampled note whose sustain loop sinks slowly (1 dB a second, too
    // slow to count as dying within a ring) from -50 dBFS and holds at
    // -64 dBFS: it fell from above the floor, so it is a note that has
    // ended. It stayed named until released.
    std::vector<double> signal(std::size_t(20 * kRate), 0.0);
    for (std::size_t n = 0; n < signal.size(); ++n) {
        const double t = double(n) / kRate;
        const double db = t < 1 ? -50 : std::max(-64.0, -50 - (t - 1));
        signal[n] = sineAmplitude(db) * std::sin(2 * kPi * 220.0 * t);
    }
    Reader reader;
    const std::vector<double> readings = reader.stream(toSamples(signal));
    ASSERT_GT(readings[std::size_t(10 * kRate / kBlock)], 0.0) << "at -59 dBFS";
    for (std::size_t b = std::size_t(12.5 * kRate / kBlock); b < readings.size(); ++b)
        ASSERT_EQ(readings[b], 0.0) << "at " << blockEnd(b) << " s";
}

TEST(DyingNoteAfter, ABeatingNoteStaysClearedAsItBeats)
{
    // Two strings of one piano note, 1.5 Hz apart, dying at 8 dB a second:
    // under the floor each swell of the beat rises 6 dB or more within the
    // ring, and read as a new note, the dead one came back every beat.
    std::vector<double> signal(std::size_t(10 * kRate), 0.0);
    for (std::size_t n = 0; n < signal.size(); ++n) {
        const double t = double(n) / kRate;
        signal[n] = sineAmplitude(-30 - 8 * t) *
                    (std::sin(2 * kPi * 311.13 * t) + 0.8 * std::sin(2 * kPi * 312.63 * t + 1));
    }
    Reader reader;
    const std::vector<double> readings = reader.stream(toSamples(signal));
    // The sum's beat peaks at 1.8 times a string: under -60 dBFS by 4.5 s.
    for (std::size_t b = std::size_t(5.5 * kRate / kBlock); b < readings.size(); ++b)
        ASSERT_EQ(readings[b], 0.0) << "at " << blockEnd(b) << " s";
}

TEST(DyingNoteAfter, ASoftPluckUnderTheFloorShowsAsItStartsNotAsItDies)
{
    // A pluck that starts at -62 dBFS and dies at 5 dB a second (1.9 dB
    // over the 0.384 s between the ring's oldest and newest 1024 samples):
    // named while it rises into the ring, cleared once it is dying in it.
    std::vector<double> signal(std::size_t(4 * kRate), 0.0);
    for (std::size_t n = std::size_t(kRate); n < signal.size(); ++n) {
        const double t = double(n) / kRate - 1;
        signal[n] = sineAmplitude(-62 - 5 * t) * std::sin(2 * kPi * 146.83 * t);
    }
    Reader reader;
    NoteManager notes;
    const std::vector<double> readings = reader.stream(toSamples(signal));
    EXPECT_EQ(notes.getNearNote(readings[std::size_t(1.2 * kRate / kBlock)]), "D");
    for (std::size_t b = std::size_t(1.8 * kRate / kBlock); b < readings.size(); ++b)
        ASSERT_EQ(readings[b], 0.0) << "at " << blockEnd(b) << " s";
}

struct SoftCase {
    const char* why;
    double dbfs;
    double roomDbfs;
};

void PrintTo(const SoftCase& c, std::ostream* os)
{
    *os << c.why;
}

class SteadySoftTone : public ::testing::TestWithParam<SoftCase>
{
};

TEST_P(SteadySoftTone, IsNamedInEveryReading)
{
    // The floor is for a note that dies away: steady soft playing stays.
    const SoftCase& c = GetParam();
    std::mt19937 random(8);
    std::normal_distribution<double> room(
        0, std::isfinite(c.roomDbfs) ? sineAmplitude(c.roomDbfs) / std::sqrt(2.0) : 0.0);
    std::vector<double> signal(std::size_t(3 * kRate));
    for (std::size_t n = 0; n < signal.size(); ++n)
        signal[n] =
            sineAmplitude(c.dbfs) * std::sin(2 * kPi * 329.63 * double(n) / kRate) + room(random);
    Reader reader;
    NoteManager notes;
    const std::vector<double> readings = reader.stream(toSamples(signal));
    for (std::size_t b = kPoints / kBlock; b < readings.size(); ++b)
        ASSERT_EQ(notes.getNearNote(readings[b]), "E") << readings[b] << " Hz at " << blockEnd(b);
}

INSTANTIATE_TEST_SUITE_P(Soft, SteadySoftTone,
                         ::testing::Values(SoftCase{"E4 at -55 dBFS", -55, -INFINITY},
                                           SoftCase{"E4 at -58 dBFS", -58, -INFINITY},
                                           SoftCase{"E4 at -50 dBFS over -70 dBFS room noise", -50,
                                                    -70},
                                           SoftCase{"E4 at -65 dBFS, steady", -65, -INFINITY}));

// --- The level floor's margins ----------------------------------------------------

struct FadeCase {
    const char* why;
    double dbPerSecond;
    bool shown;
};

void PrintTo(const FadeCase& c, std::ostream* os)
{
    *os << c.why;
}

class FadeUnderTheFloor : public ::testing::TestWithParam<FadeCase>
{
};

TEST_P(FadeUnderTheFloor, IsShownOnlyWhileItIsNotDying)
{
    // An E4 that begins at -61 dBFS, under the floor, and fades for 2 s.
    // Between the ring's oldest and newest 1024 samples lie 0.384 s: the
    // fade there is 0.384 times its rate, against the 0.75 dB a dying
    // string falls. Every reading from the first full ring on shows E, or
    // every one is blank.
    const FadeCase& c = GetParam();
    std::vector<double> signal(std::size_t(2 * kRate));
    for (std::size_t n = 0; n < signal.size(); ++n) {
        const double t = double(n) / kRate;
        signal[n] = sineAmplitude(-61 - c.dbPerSecond * t) * std::sin(2 * kPi * 329.63 * t);
    }
    Reader reader;
    NoteManager notes;
    const std::vector<double> readings = reader.stream(toSamples(signal));
    for (std::size_t b = kPoints / kBlock - 1; b < readings.size(); ++b) {
        if (c.shown)
            ASSERT_EQ(notes.getNearNote(readings[b]), "E")
                << readings[b] << " Hz at " << blockEnd(b);
        else
            ASSERT_EQ(readings[b], 0.0) << "at " << blockEnd(b) << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FadeUnderTheFloor,
    ::testing::Values(
        // 0.72 dB over the ring: a soft held note that sags is still being
        // played, and must not blink out (compared over 768 samples, 0.416 s
        // apart, it would fall 0.78 dB and go blank).
        FadeCase{"a soft note sagging at 1.88 dB/s is shown", 1.88, true},
        // 0.81 dB over the ring: a soft string dying away has ended, and a
        // tuner that kept naming it would hold a note nobody hears (compared
        // over 1362 samples, 0.342 s apart, it would fall 0.72 dB and stay).
        FadeCase{"a soft string dying at 2.1 dB/s is blank", 2.1, false}));

struct RiseCase {
    const char* why;
    double riseDb;
    bool shown;
};

void PrintTo(const RiseCase& c, std::ostream* os)
{
    *os << c.why;
}

class RiseAfterADeadNote : public ::testing::TestWithParam<RiseCase>
{
};

TEST_P(RiseAfterADeadNote, ShowsTheOtherNoteOnlyWhenItRisesEnough)
{
    // An A2 dies from -20 dBFS at 12 dB a second (under the floor at 3.3 s,
    // gone at 5 s) over a steady D4 at -75 dBFS, which is blank once the A2
    // has died; from 6 s to 6.2 s the D4 swells by riseDb and holds. The
    // swell lies whole between the ring's oldest and newest 1024 samples.
    const RiseCase& c = GetParam();
    std::vector<double> signal(std::size_t(8 * kRate), 0.0);
    for (std::size_t n = 0; n < signal.size(); ++n) {
        const double t = double(n) / kRate;
        const double swell = c.riseDb * std::clamp((t - 6) / 0.2, 0.0, 1.0);
        signal[n] = (t < 5 ? sineAmplitude(-20 - 12 * t) * std::sin(2 * kPi * 110.0 * t) : 0.0) +
                    sineAmplitude(-75 + swell) * std::sin(2 * kPi * 293.66 * t + 1);
    }
    Reader reader;
    NoteManager notes;
    const std::vector<double> readings = reader.stream(toSamples(signal));
    for (std::size_t b = std::size_t(5.2 * kRate / kBlock); b < std::size_t(6 * kRate / kBlock); ++b)
        ASSERT_EQ(readings[b], 0.0) << "the A2 has died: blank at " << blockEnd(b) << " s";
    for (std::size_t b = std::size_t(6.8 * kRate / kBlock); b < readings.size(); ++b) {
        if (c.shown)
            ASSERT_EQ(notes.getNearNote(readings[b]), "D")
                << readings[b] << " Hz at " << blockEnd(b);
        else
            ASSERT_EQ(readings[b], 0.0) << "at " << blockEnd(b) << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Swells, RiseAfterADeadNote,
    ::testing::Values(
        // Played louder, the soft D4 is a note the player means: a rise of
        // 7 dB must bring it back (a rise of 8 asked would leave it blank).
        RiseCase{"a 7 dB swell of another note is a new note", 7, true},
        // A 5 dB swell is what a string left ringing in sympathy does as
        // the room's sound beats on it: no new note (taken at 4.5 dB, it
        // would be named).
        RiseCase{"a 5 dB swell of another note is none", 5, false}));

struct ReturnCase {
    const char* why;
    double cents; // from the note that died
    bool shown;
};

void PrintTo(const ReturnCase& c, std::ostream* os)
{
    *os << c.why;
}

class NoteAfterADeadNote : public ::testing::TestWithParam<ReturnCase>
{
};

TEST_P(NoteAfterADeadNote, IsShownOnlyWhenItIsAnotherNote)
{
    // An A2 dies from -20 dBFS at 12 dB a second (gone at 5 s); at 5.5 s a
    // note starts at -65 dBFS, `cents` from it.
    const ReturnCase& c = GetParam();
    const double f = 110.0 * std::pow(2.0, c.cents / 1200);
    std::vector<double> signal(std::size_t(7 * kRate), 0.0);
    for (std::size_t n = 0; n < signal.size(); ++n) {
        const double t = double(n) / kRate;
        signal[n] = t < 5     ? sineAmplitude(-20 - 12 * t) * std::sin(2 * kPi * 110.0 * t)
                    : t < 5.5 ? 0.0
                              : sineAmplitude(-65) * std::sin(2 * kPi * f * (t - 5.5));
    }
    Reader reader;
    const std::vector<double> readings = reader.stream(toSamples(signal));
    for (std::size_t b = std::size_t(6.1 * kRate / kBlock); b < readings.size(); ++b) {
        if (c.shown)
            ASSERT_NEAR(centsBetween(readings[b], f), 0.0, 2.0)
                << readings[b] << " Hz at " << blockEnd(b);
        else
            ASSERT_EQ(readings[b], 0.0) << "at " << blockEnd(b) << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Returns, NoteAfterADeadNote,
    ::testing::Values(
        // 60 cents up, nearer Bb than A: another note, to be named (taken
        // as 0.67 semitones, it stays blank and a soft Bb goes unseen).
        ReturnCase{"a soft note 60 cents above the dead one is named", 60, true},
        // 40 cents up, still named A: the dead note played again under the
        // floor, which stays blank (taken as 0.375 semitones, a re-struck
        // or re-bowed dying note would flash back).
        ReturnCase{"the dead note again, 40 cents sharp, stays blank", 40, false}));

// --- The kinds of miss ----------------------------------------------------------

class KindOfMiss : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(KindOfMiss, EveryReadingNamesTheNote)
{
    // bench/synthesis's fixtures, a row per kind and register (an FM organ's
    // strong 3rd under a vibrato, stiff low strings, a weak fundamental under
    // a strong 3rd, a low piano string with no fundamental and its 4th to
    // 6th or 13th partial strongest, notes over and dying under hum, a wide
    // vibrato on a sharp tone, drawbar registrations, two notes at once, a
    // vibraphone-like bar), read block by block: from the first full ring
    // on, every reading names the note (for two notes, one of them), or once
    // the note has fallen under the hum shows nothing; the hum is never named.
    const MissFixture fx = getMissFixtures()[GetParam()];
    Reader reader;
    const std::vector<double> readings =
        reader.stream(synthesizeSeries(fx.note, fx.seconds, unsigned(7 + GetParam())));
    for (std::size_t b = kPoints / kBlock - 1; b < readings.size(); ++b)
        ASSERT_TRUE(isRightReading(fx, readings[b], blockEnd(b)))
            << fx.kind << ", " << fx.row << ": " << readings[b] << " Hz at " << blockEnd(b) << " s";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KindOfMiss,
                         ::testing::Range(std::size_t(0), getMissFixtures().size()));

// --- Which rule decides --------------------------------------------------------

// A sound, the rule that must decide its reading and the reading: a ring
// read once, or a sound streamed and read at `at` seconds.
struct RuleCase {
    const char* why;
    std::function<std::vector<short>()> sound;
    double at; // seconds into a streamed sound; 0: the sound is one ring
    PitchRule rule;
    double expected; // Hz, 0 for no reading
    double cents;    // how near the reading must be
};

void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.why;
}

class DecidingRule : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P(DecidingRule, DecidesTheReading)
{
    // Each rule, broken, fails its own row here: the note may survive a
    // broken rule through another, the rule named does not.
    const RuleCase& c = GetParam();
    Reader reader;
    double f = 0;
    PitchRule rule = PitchRule::NoTone;
    if (c.at > 0) {
        std::vector<PitchRule> rules;
        const std::vector<double> readings = reader.stream(c.sound(), &rules);
        const std::size_t b = std::size_t(c.at * kRate / kBlock);
        ASSERT_LT(b, readings.size());
        f = readings[b];
        rule = rules[b];
    } else {
        f = reader.read(c.sound());
        rule = reader.rule();
    }
    EXPECT_EQ(getRuleName(rule), std::string(getRuleName(c.rule))) << f << " Hz";
    if (c.expected > 0)
        EXPECT_NEAR(centsBetween(f, c.expected), 0.0, c.cents) << f << " Hz";
    else
        EXPECT_EQ(f, 0.0);
}

// A sound that dies from `db` dBFS at `rate` dB a second from `start` s on.
std::vector<short> dyingSine(double frequency, double db, double rate, double start,
                             double seconds)
{
    std::vector<double> signal(std::size_t(seconds * kRate), 0.0);
    for (std::size_t n = std::size_t(start * kRate); n < signal.size(); ++n) {
        const double t = double(n) / kRate - start;
        signal[n] = sineAmplitude(db - rate * t) * std::sin(2 * kPi * frequency * t);
    }
    return toSamples(signal);
}

// E7 swung by +-2% five and a half times a second, over a little noise.
std::vector<short> swungE7()
{
    const double f0 = 2637.0, rate = 5.5, swing = 0.02 * f0 / rate;
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 100);
    std::vector<double> signal(kPoints);
    for (int n = 0; n < kPoints; ++n)
        signal[std::size_t(n)] = 8000 * std::sin(2 * kPi * f0 * n / kRate +
                                                 swing * std::sin(2 * kPi * rate * n / kRate)) +
                                 noise(random);
    return toSamples(signal);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DecidingRule,
    ::testing::Values(
        RuleCase{"the tone gate: a room's rumble",
                 [] {
                     std::vector<short> ring = rumble(-20, 9, 0.6);
                     ring.resize(kPoints);
                     return ring;
                 },
                 0, PitchRule::NoTone, 0, 0},
        RuleCase{"the strongest partial: an A4 sine", [] { return sinesRing({{440.0, 8000}}); }, 0,
                 PitchRule::StrongestPartial, 440.0, 0.01},
        RuleCase{"the harmonic sum: an E2 whose 3rd partial is strongest",
                 [] {
                     return sinesRing({{82.41, 3000},
                                       {164.82, 5000},
                                       {247.23, 10000},
                                       {329.64, 4000},
                                       {412.05, 2000}});
                 },
                 0, PitchRule::HarmonicSum, 82.41, 0.1},
        // Its fundamental 0.6 bins under the 13th partial's share.
        RuleCase{"the stretched root: an A0 of B 2.8e-4, its 13th strongest",
                 [] { return stiffString({21, 2.8e-4, 13, 0.2}, 1); }, 0, PitchRule::StretchedRoot,
                 27.5 * std::sqrt(1 + 2.8e-4), 20},
        // 1 3/5' at full over 8' at 6 (-6 dB): the strongest alone leaves the
        // 8' unexplained and scores higher than the 8' series with its
        // 2nd to 4th missing, but the ring repeats at the 8' period.
        RuleCase{"the period: a drawbar's strong 5th over a soft 8'",
                 [] { return sinesRing({{220.0, 4000}, {1100.0, 8000}}); }, 0, PitchRule::Period,
                 220.0, 0.1},
        RuleCase{"the sounding octave: two sines a fifth apart",
                 [] { return sinesRing({{440.0, 8000}, {659.26, 8000}}); }, 0,
                 PitchRule::SoundingOctave, 440.0, 0.5},
        RuleCase{"the swung partial: an E7 with a +-2% vibrato", swungE7, 0,
                 PitchRule::SwungPartial, 2637.0, 10},
        RuleCase{"the cluster: a C#2 whose fundamental is two components",
                 [] {
                     return sinesRing({{67.2, 7200},
                                       {71.5, 8000},
                                       {138.59, 2800},
                                       {207.89, 400},
                                       {277.18, 1000},
                                       {346.48, 320},
                                       {415.77, 240}});
                 },
                 0, PitchRule::Cluster, 69.296, 0.5},
        RuleCase{"hum: an A4 under stronger 50 Hz hum",
                 [] {
                     return sinesRing({{50.0, 8000},
                                       {100.0, 4000},
                                       {150.0, 2400},
                                       {440.0, 3000},
                                       {880.0, 1500}});
                 },
                 0, PitchRule::Hum, 440.0, 0.5},
        // It starts at -62 dBFS, under the floor, and dies at 5 dB a second.
        RuleCase{"the level floor: a soft pluck dying under the floor",
                 [] { return dyingSine(146.83, -62, 5, 1, 3); }, 2.5, PitchRule::LevelFloor, 0, 0},
        // From -20 dBFS at 12 dB a second: under the floor from 3.3 s on.
        RuleCase{"the ended note: a note that fell under the floor",
                 [] { return dyingSine(110.0, -20, 12, 0, 5); }, 4.5, PitchRule::EndedNote, 0,
                 0}));

// --- Noise, ring after ring ------------------------------------------------------

struct NoiseCase {
    const char* why;
    int kind; // 0 white, 1 rumble
    double dbfs;
};

void PrintTo(const NoiseCase& c, std::ostream* os)
{
    *os << c.why;
}

class NoiseRings : public ::testing::TestWithParam<NoiseCase>
{
};

TEST_P(NoiseRings, ShowNoNoteInThreeThousand)
{
    // Enough rings to see a false note that comes once in 1000 (every 30 s
    // of a tuner left listening to a room): a floor taken as a lower
    // quartile instead of the median, or a rumble's skirt taken for a tone,
    // shows one every 10 to 30 s.
    const NoiseCase& c = GetParam();
    std::mt19937 random(unsigned(100 + c.kind * 10 - c.dbfs));
    std::normal_distribution<double> white(0, 1);
    FFTHandler fft(kPoints);
    PitchFinder finder(kPoints, kRate);
    std::vector<double> signal(kPoints);
    double state = 0;
    int shown = 0;
    for (int ring = 0; ring < 3000; ++ring) {
        double power = 0;
        for (double& s : signal) {
            state = c.kind == 1 ? 0.995 * state + white(random) : white(random);
            s = state;
            power += s * s;
        }
        const double scale = sineAmplitude(c.dbfs) / std::sqrt(2 * power / kPoints);
        for (double& s : signal)
            s *= scale;
        std::vector<short> samples = toSamples(signal);
        if (finder.getFrequency(fft.computeFFT(samples.data()), samples.data(),
                                (ring * 256) % kPoints) != 0)
            ++shown;
    }
    EXPECT_EQ(shown, 0) << "of 3000 rings";
}

INSTANTIATE_TEST_SUITE_P(Rooms, NoiseRings,
                         ::testing::Values(NoiseCase{"white noise at -70 dBFS", 0, -70},
                                           NoiseCase{"white noise at -20 dBFS", 0, -20},
                                           NoiseCase{"rumble at -70 dBFS", 1, -70},
                                           NoiseCase{"rumble at -20 dBFS", 1, -20}));

} // namespace
