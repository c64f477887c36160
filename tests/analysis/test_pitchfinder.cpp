// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/dspmanager.h"
#include "analysis/ffthandler.h"
#include "analysis/frequencyrefiner.h"
#include "analysis/notemanager.h"
#include "analysis/pitchfinder.h"
#include "synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int kPoints = 4096;
constexpr double kRate = 8000.0;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The refresh cycle's analysis of one ring: transform, then pitch finder.
// `strongestPartial` is what the reading was before the fundamental check:
// the strongest bin of the whole spectrum, refined.
class RingReader
{
public:
    double read(std::vector<short> ring, int oldest)
    {
        return finder.getFrequency(fft.computeFFT(ring.data()), ring.data(), oldest);
    }

    double strongestPartial(std::vector<short> ring, int oldest)
    {
        double* magnitudes = fft.computeFFT(ring.data());
        return refiner.getFrequency(ring.data(), oldest,
                                    DSPManager::getMaxima(magnitudes, kPoints));
    }

private:
    FFTHandler fft{kPoints};
    PitchFinder finder{kPoints, kRate};
    FrequencyRefiner refiner{kPoints, kRate};
};

double centsBetween(double estimate, double truth)
{
    return 1200 * std::log2(estimate / truth);
}

// A tone given by the amplitudes of its partials 1, 2, 3, ...
std::vector<short> partialsRing(double f0, const std::vector<double>& amplitudes, int oldest,
                                double snrDb = kInf, unsigned seed = 11)
{
    std::mt19937 random(seed);
    Tone tone{f0, {}, amplitudes[0], snrDb};
    for (std::size_t h = 1; h < amplitudes.size(); ++h)
        tone.partials.push_back(amplitudes[h] / amplitudes[0]);
    return synthesizeRing(tone, oldest, random);
}

struct InstrumentCase {
    const char* why;
    double f0;
    std::vector<double> amplitudes; // partials 1, 2, 3, ...
    double snrDb;
};

void PrintTo(const InstrumentCase& c, std::ostream* os)
{
    *os << c.why;
}

// A low piano string late in its note: the 23rd partial strongest, the
// fundamental 0.7 of it, the partials between and above (to the 45th, below
// 3 kHz for a C2) at 0.4 and 0.15.
std::vector<double> twentyThirdStrongest()
{
    std::vector<double> amplitudes{700};
    for (int k = 2; k <= 45; ++k)
        amplitudes.push_back(k < 23 ? 400 : k == 23 ? 1000 : 150);
    return amplitudes;
}

class FundamentalCheck : public ::testing::TestWithParam<InstrumentCase>
{
protected:
    RingReader reader;
    NoteManager notes;
};

TEST_P(FundamentalCheck, ReadsTheFundamentalOfTheStrongestPartial)
{
    const InstrumentCase& c = GetParam();
    const std::vector<short> ring = partialsRing(c.f0, c.amplitudes, 1280, c.snrDb);
    const double f = reader.read(ring, 1280);
    EXPECT_NEAR(centsBetween(f, c.f0), 0.0, 0.2) << f << " Hz for " << c.f0 << " Hz";
    EXPECT_EQ(notes.getNearFreqPosition(f), notes.getNearFreqPosition(c.f0)) << "octave and name";
    EXPECT_GT(reader.strongestPartial(ring, 1280), 1.5 * c.f0) << "a partial is the strongest";
}

INSTANTIATE_TEST_SUITE_P(
    Overtones, FundamentalCheck,
    ::testing::Values(
        InstrumentCase{"3rd strongest, fundamental at 0.3 (bassoon-like)",
                       82.41,
                       {3000, 5000, 10000, 4000, 2000},
                       kInf},
        InstrumentCase{"5th strongest (trumpet-like)",
                       220.0,
                       {1200, 2400, 3600, 4800, 6000, 4200, 2400},
                       kInf},
        InstrumentCase{"6th strongest (trombone-like)",
                       98.0,
                       {900, 1800, 2700, 3600, 4500, 6000, 3000, 1500},
                       kInf},
        // Below 0.1 of the strongest partial: the cello's low strings.
        InstrumentCase{"fundamental at 0.05, 3rd strongest (cello-like)",
                       65.41,
                       {500, 5000, 10000, 2000, 3000, 3500},
                       kInf},
        // Just over the least a partial must reach: counted, it outweighs the
        // price of a missing fundamental (0.025 against -0.4), and the
        // octave is not read.
        InstrumentCase{"fundamental at 0.025, 2nd strongest", 110.0, {250, 10000, 3000}, kInf},
        // The same in white noise 16 dB down: the fundamental stands clear of
        // the noise's roughness as one noise bin in 40000 does (asked to
        // stand 21 times over it, it is lost and the note named an octave up).
        InstrumentCase{
            "fundamental at 0.025, 2nd strongest, at 16 dB SNR", 110.0, {250, 10000, 3000}, 16},
        InstrumentCase{"fundamental at 0.1, 2nd strongest (low piano-like)",
                       55.0,
                       {1000, 10000, 6000, 3000, 1500},
                       kInf},
        InstrumentCase{"octave strongest, fundamental at 0.5 (organ-like)",
                       130.81,
                       {4000, 8000, 2400, 3200},
                       kInf},
        // No partial but the two: the fundamental's own strength must carry it.
        InstrumentCase{"octave and fundamental at 0.5 alone", 196.0, {4000, 8000}, kInf},
        // Odd partials only, the 2nd and 4th next to nothing.
        InstrumentCase{"3rd strongest, odd partials (clarinet-like)",
                       146.83,
                       {3000, 150, 7500, 200, 3750, 100, 1500},
                       kInf},
        InstrumentCase{"3rd strongest at 20 dB SNR", 110.0, {2000, 3000, 7000, 2500, 1500}, 20},
        InstrumentCase{
            "fundamental at 0.08 at 30 dB SNR", 73.42, {600, 4000, 7500, 3000, 2000}, 30},
        // The 11th strongest over no fundamental to be seen: only the
        // strongest partial divided by 11 finds its series.
        InstrumentCase{
            "11th strongest, fundamental at 0.01",
            65.41,
            {100, 3000, 3500, 4000, 4500, 5000, 5500, 6000, 6500, 7000, 10000, 4000, 3000, 2000},
            kInf},
        // Past the 12th, the harmonic numbers tried for any fundamental.
        InstrumentCase{"23rd strongest (low piano late in its note)", 65.41, twentyThirdStrongest(),
                       kInf},
        InstrumentCase{"23rd strongest at 30 dB SNR", 65.41, twentyThirdStrongest(), 30}));

TEST(FundamentalCheckRough, TheNoiseAroundAPartialIsTheRingsOwn)
{
    // An A2 whose fundamental stands at 0.025 of its 2nd partial, read after
    // rings of the same note in louder noise: the noise around the weak
    // fundamental is taken anew in each ring. Taken from a noisier ring
    // before, it buries the fundamental and names the note an octave up.
    RingReader reader;
    for (const double snrDb : {6.0, 3.0, 0.0})
        reader.read(partialsRing(110.0, {250, 10000, 3000}, 1280, snrDb, 29), 1280);
    const double f = reader.read(partialsRing(110.0, {250, 10000, 3000}, 1280, 16), 1280);
    EXPECT_NEAR(centsBetween(f, 110.0), 0.0, 0.2) << f << " Hz";
}

TEST(FundamentalCheckRough, AVoiceWhoseStrongPartialsSitInBreathIsNamed)
{
    // An A2 whose fifth partial is strongest, the partials from the fourth
    // to the sixth in a band of breath-like noise (400 weak sines strewn
    // over 450 to 650 Hz): the noise threshold taken there is higher than
    // the fundamental (0.12 of the strongest), which stands clear of the
    // clean spectrum around itself all the same.
    const double f0 = 110.0, pi = 3.14159265358979;
    const double partials[] = {600, 2500, 1750, 4000, 5000, 1500, 1500};
    std::mt19937 random(1);
    std::uniform_real_distribution<double> phase(0, 2 * pi), band(450, 650);
    std::vector<double> signal(kPoints);
    for (int h = 0; h < 7; ++h) {
        const double p = phase(random);
        for (int n = 0; n < kPoints; ++n)
            signal[std::size_t(n)] += partials[h] * std::sin(2 * pi * f0 * (h + 1) * n / kRate + p);
    }
    for (int i = 0; i < 400; ++i) {
        const double g = band(random), p = phase(random);
        for (int n = 0; n < kPoints; ++n)
            signal[std::size_t(n)] += 100 * std::sin(2 * pi * g * n / kRate + p);
    }
    std::vector<short> ring(kPoints);
    for (int n = 0; n < kPoints; ++n)
        ring[std::size_t(n)] = short(std::lround(signal[std::size_t(n)]));
    RingReader reader;
    const double f = reader.read(ring, 0);
    EXPECT_NEAR(centsBetween(f, f0), 0.0, 0.5) << f << " Hz";
}

// Where the strongest partial is the fundamental, the reading is exactly the
// refined strongest bin, as it was before the fundamental check.
struct PlainCase {
    const char* why;
    double f0;
    std::vector<double> amplitudes;
    double snrDb;
    int oldest;
};

void PrintTo(const PlainCase& c, std::ostream* os)
{
    *os << c.why;
}

class FundamentalStrongest : public ::testing::TestWithParam<PlainCase>
{
protected:
    RingReader reader;
};

TEST_P(FundamentalStrongest, ReadsAsTheRefinedStrongestBin)
{
    const PlainCase& c = GetParam();
    const std::vector<short> ring = partialsRing(c.f0, c.amplitudes, c.oldest, c.snrDb, 23);
    EXPECT_EQ(reader.read(ring, c.oldest), reader.strongestPartial(ring, c.oldest));
}

INSTANTIATE_TEST_SUITE_P(
    Unchanged, FundamentalStrongest,
    ::testing::Values(
        PlainCase{"E1 sine", 41.2034, {8000}, kInf, 0},
        PlainCase{"A4 sine", 440.0, {8000}, kInf, 768},
        PlainCase{"sine near 3.9 kHz", 3900.7, {8000}, kInf, 256},
        PlainCase{"E2 sine at 10 dB SNR", 82.4069, {8000}, 10, 2560},
        PlainCase{"A2 with six partials at 0.5 to 0.15",
                  110.0,
                  {8000, 4000, 3200, 2400, 2000, 1600, 1200},
                  kInf,
                  3328},
        PlainCase{"E1 with partials up to 0.6", 41.2034, {6000, 3600, 3000, 2400, 1800}, 20, 1024},
        PlainCase{"G5 with weak partials at 30 dB SNR", 783.99, {8000, 800, 400, 200}, 30, 3840},
        // On the mains itself, its series going on past the hum's harmonics:
        // a note, not a hum over another tone.
        PlainCase{"a note at 50 Hz with six partials",
                  50.0,
                  {8000, 4000, 3200, 2400, 2000, 1600, 1200},
                  kInf,
                  512}));

// Sound below a tone that is not its fundamental: a stray weak tone with
// no partials of its own, and rough humps of noise such as a sampled
// trumpet's C6 carries at a third, two thirds and five thirds of its
// frequency.
std::vector<short> strayBelow(bool rough)
{
    const double f = 1046.5, pi = 3.14159265358979;
    std::mt19937 random(31);
    std::uniform_real_distribution<double> spread(-0.03, 0.03), phase(0, 2 * pi);
    std::vector<double> signal(kPoints);
    for (int n = 0; n < kPoints; ++n)
        signal[std::size_t(n)] = 8000 * std::sin(2 * pi * f * n / kRate);
    // A hump: 40 weak sines strewn over +-3% (about 0.03 of the tone's peak).
    for (double share : {1.0 / 3, 2.0 / 3, 5.0 / 3}) {
        for (int i = 0; i < (rough ? 40 : 1); ++i) {
            const double g = f * share * (1 + (rough ? spread(random) : 0.0));
            const double p = phase(random);
            for (int n = 0; n < kPoints; ++n)
                signal[std::size_t(n)] +=
                    (rough ? 100 : 400) * std::sin(2 * pi * g * n / kRate + p);
        }
        if (!rough)
            break; // the stray tone a third of the way up, alone
    }
    std::vector<short> ring(kPoints);
    for (int n = 0; n < kPoints; ++n)
        ring[std::size_t(n)] = short(std::lround(signal[std::size_t(n)]));
    return ring;
}

TEST(FundamentalStrongestStray, AWeakToneBelowWithoutPartialsIsNotTheFundamental)
{
    RingReader reader;
    const std::vector<short> ring = strayBelow(false);
    EXPECT_EQ(reader.read(ring, 0), reader.strongestPartial(ring, 0));
}

TEST(FundamentalStrongestStray, RoughHumpsBelowAreNotPartials)
{
    RingReader reader;
    const std::vector<short> ring = strayBelow(true);
    EXPECT_EQ(reader.read(ring, 0), reader.strongestPartial(ring, 0));
}

TEST(FundamentalStrongestStray, AStrongLowToneFarBelowWithoutPartialsIsNotTheFundamental)
{
    // A 1.5 kHz tone over a hum half as strong at a 20th of it, and nothing
    // in between: the hum is strong enough to pass for a fundamental that
    // far below, but no harmonic series joins the two.
    const double pi = 3.14159265358979;
    std::vector<short> ring(kPoints);
    for (int n = 0; n < kPoints; ++n)
        ring[std::size_t(n)] = short(std::lround(8000 * std::sin(2 * pi * 1500.0 * n / kRate) +
                                                 4000 * std::sin(2 * pi * 75.0 * n / kRate + 1)));
    RingReader reader;
    EXPECT_EQ(reader.read(ring, 0), reader.strongestPartial(ring, 0));
}

TEST(FundamentalStrongestNoise, SinesInNoiseNeverReadAnotherNote)
{
    // Noise can leave local peaks anywhere; none may pass as a fundamental.
    RingReader reader;
    NoteManager notes;
    std::mt19937 random(2026);
    for (int trial = 0; trial < 60; ++trial) {
        const double f = 41.2034 * std::pow(2.0, trial / 12.0);
        Tone tone{f, {}, 8000.0, 10};
        const int oldest = 256 * (trial % 16);
        const std::vector<short> ring = synthesizeRing(tone, oldest, random);
        const double read = reader.read(ring, oldest);
        ASSERT_EQ(notes.getNearFreqPosition(read), notes.getNearFreqPosition(f))
            << read << " Hz for " << f << " Hz";
    }
}

TEST(FundamentalStrongestNoise, HighSinesInNoiseAreNotReadAnOctaveDown)
{
    // Above 2 kHz half of a tone lies in the spectrum and its 3rd partial
    // does not: a noise peak near half of it, with the tone, must not pass
    // for a series whose partials past the top cannot be seen.
    RingReader reader;
    NoteManager notes;
    std::mt19937 random(41);
    std::uniform_real_distribution<double> band(2637.0, 3900.0);
    for (int trial = 0; trial < 600; ++trial) {
        const double f = band(random);
        const int oldest = 256 * (trial % 16);
        const std::vector<short> ring = synthesizeRing({f, {}, 8000.0, 10}, oldest, random);
        const double read = reader.read(ring, oldest);
        ASSERT_EQ(notes.getNearFreqPosition(read), notes.getNearFreqPosition(f))
            << read << " Hz for " << f << " Hz, trial " << trial;
    }
}

std::vector<short> withOffset(std::vector<short> ring, int offset)
{
    for (short& s : ring)
        s = short(s + offset);
    return ring;
}

struct OffsetCase {
    const char* why;
    double f0;
    std::vector<double> amplitudes;
    int offset;
};

void PrintTo(const OffsetCase& c, std::ostream* os)
{
    *os << c.why;
}

class ToneOverOffset : public ::testing::TestWithParam<OffsetCase>
{
protected:
    RingReader reader;
};

TEST_P(ToneOverOffset, ReadsAsTheToneAlone)
{
    // The offset moves bin 0 alone; it outweighs every partial here.
    const OffsetCase& c = GetParam();
    const std::vector<short> tone = partialsRing(c.f0, c.amplitudes, 512);
    const double alone = reader.read(tone, 512);
    ASSERT_GT(alone, 0.0);
    EXPECT_NEAR(reader.read(withOffset(tone, c.offset), 512), alone, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, ToneOverOffset,
    ::testing::Values(
        OffsetCase{"A4 under a large positive offset", 440.0, {5000}, 20000},
        OffsetCase{"E2 under a large negative offset", 82.41, {4000}, -25000},
        OffsetCase{"3rd-strongest tone over an offset", 110.0, {1000, 1500, 3000, 1000}, 15000},
        OffsetCase{"small offset, quiet tone", 261.63, {300}, 400}));

struct QuietCase {
    const char* why;
    int amplitude; // of uniform noise, in steps; 0: the offset alone
    int offset;
};

void PrintTo(const QuietCase& c, std::ostream* os)
{
    *os << c.why;
}

class NothingHeard : public ::testing::TestWithParam<QuietCase>
{
protected:
    RingReader reader;
};

TEST_P(NothingHeard, ReadsNoTone)
{
    const QuietCase& c = GetParam();
    std::mt19937 random(77);
    std::uniform_int_distribution<int> noise(-c.amplitude, c.amplitude);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<short> ring(kPoints);
        for (short& s : ring)
            s = short(c.offset + noise(random));
        const int oldest = 256 * (trial % 16);
        ASSERT_EQ(reader.read(ring, oldest), 0.0) << "trial " << trial;
    }
}

// Uniform noise in +-a has an RMS of a / sqrt(3): 56750 is full scale's -6
// dBFS, 5675 -20 dBFS, 568 -40 dBFS.
INSTANTIATE_TEST_SUITE_P(Quiet, NothingHeard,
                         ::testing::Values(QuietCase{"silence", 0, 0},
                                           QuietCase{"offset alone", 0, 3000},
                                           QuietCase{"negative full-scale offset", 0, -32768},
                                           QuietCase{"dither of one step", 1, 0},
                                           QuietCase{"dither over an offset", 1, -700},
                                           QuietCase{"white noise at -40 dBFS", 568, 0},
                                           QuietCase{"white noise at -20 dBFS", 5675, 0},
                                           QuietCase{"white noise at -6 dBFS", 28377, 0},
                                           QuietCase{"white noise over an offset", 2000, 9000}));

struct HeardCase {
    const char* why;
    double f0;
    double amplitude;
    double snrDb;
};

void PrintTo(const HeardCase& c, std::ostream* os)
{
    *os << c.why;
}

class FaintTone : public ::testing::TestWithParam<HeardCase>
{
protected:
    RingReader reader;
    NoteManager notes;
};

TEST_P(FaintTone, IsNamed)
{
    const HeardCase& c = GetParam();
    std::mt19937 random(5);
    for (int trial = 0; trial < 20; ++trial) {
        const int oldest = 256 * (trial % 16);
        const double f =
            reader.read(synthesizeRing({c.f0, {}, c.amplitude, c.snrDb}, oldest, random), oldest);
        ASSERT_EQ(notes.getNearFreqPosition(f), notes.getNearFreqPosition(c.f0))
            << f << " Hz, trial " << trial;
    }
}

// 104 steps is -50 dBFS; the ring's rounding to whole steps is its only noise.
INSTANTIATE_TEST_SUITE_P(Faint, FaintTone,
                         ::testing::Values(HeardCase{"A4 at -50 dBFS", 440.0, 104, kInf},
                                           HeardCase{"A4 at -70 dBFS", 440.0, 10, kInf},
                                           HeardCase{"E2 at 10 dB SNR", 82.41, 8000, 10},
                                           HeardCase{"A1 at 10 dB SNR", 55.0, 8000, 10},
                                           HeardCase{"C7 at 10 dB SNR", 2093.0, 8000, 10},
                                           HeardCase{"A4 at 3 dB SNR", 440.0, 8000, 3}));

TEST(FaintToneBuried, AnA4FourteenDecibelsUnderWhiteNoiseIsNamed)
{
    // Its bin stands 9.2 times over the noise's median, a ring of white
    // noise's strongest bin 5.7 at most in 60000: a gate asking 10.7 would
    // blank a tone that stands in its own band 1.5 dB over the noise, plainly
    // heard. Noise peaks must not pass for its partials either: counted at
    // 12 times the roughness instead of 16, they name another note.
    std::mt19937 random(1);
    RingReader reader;
    NoteManager notes;
    const double f = reader.read(synthesizeRing({439.453125, {}, 8000, -14.5}, 0, random), 0);
    EXPECT_EQ(notes.getNearFreqPosition(f), notes.getNearFreqPosition(440.0)) << f << " Hz";
}

TEST(FaintToneVibrato, AHighNoteWithAWideVibratoIsHeard)
{
    // E7 swung by +-2% (34 cents) five and a half times a second: its lobe
    // spreads over some 70 bins, which must not count as the floor it
    // stands on.
    const double f0 = 2637.0, rate = 5.5, pi = 3.14159265358979;
    const double swing = 0.02 * f0 / rate;
    RingReader reader;
    NoteManager notes;
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 100);
    for (int trial = 0; trial < 16; ++trial) {
        std::vector<short> ring(kPoints);
        for (int n = 0; n < kPoints; ++n)
            ring[std::size_t(n)] = short(std::lround(
                8000 * std::sin(2 * pi * f0 * n / kRate +
                                swing * std::sin(2 * pi * rate * n / kRate + 0.4 * trial)) +
                noise(random)));
        const double f = reader.read(ring, 0);
        ASSERT_EQ(notes.getNearNote(f), "E") << f << " Hz, trial " << trial;
    }
}

// bench_accuracy's noisy bands as a gate: tones detuned by up to 45 cents,
// sines and tones of seven partials (0.05 to 0.5 of the fundamental), in
// white noise 30, 20 and 10 dB down, each ring rotated to a random block
// slot. Every reading names the note in its own octave. A floor or shoulder
// test that lets noise peaks pass for partials, a lobe taken too wide, or a
// hum check that skips the tone gate reads some of the low ones an octave or
// more off; a subharmonic taken for a sine over a noise peak under it, one
// in some 300 of the higher ones an octave down.
struct NoisyBand {
    const char* why;
    double low; // Hz; the band is an octave, or up to 3.9 kHz
    bool harmonic;
    double snrDb;
};

void PrintTo(const NoisyBand& c, std::ostream* os)
{
    *os << c.why;
}

class NoisyBands : public ::testing::TestWithParam<NoisyBand>
{
};

TEST_P(NoisyBands, EveryReadingNamesTheNoteInItsOctave)
{
    const NoisyBand& c = GetParam();
    FFTHandler fft(kPoints);
    PitchFinder finder(kPoints, kRate);
    NoteManager notes;
    std::mt19937 random(unsigned(c.low * 10 + c.snrDb + (c.harmonic ? 1 : 0)));
    std::uniform_real_distribution<double> detune(-45, 45), partial(0.05, 0.5), unit(0, 1);
    std::uniform_int_distribution<int> slot(0, 15);
    const double high = std::min(2 * c.low, 3900.0);
    for (int trial = 0; trial < 300; ++trial) {
        const double nominal =
            c.low * std::pow(2.0, int(unit(random) * 12 * std::log2(high / c.low)) / 12.0);
        const double f = nominal * std::pow(2.0, detune(random) / 1200);
        Tone tone{f, {}, 8000.0, c.snrDb};
        if (c.harmonic)
            for (int h = 2; h <= 7; ++h)
                tone.partials.push_back(partial(random));
        const int oldest = slot(random) * 256;
        std::vector<short> ring = synthesizeRing(tone, oldest, random);
        const double read = finder.getFrequency(fft.computeFFT(ring.data()), ring.data(), oldest);
        ASSERT_EQ(notes.getNearFreqPosition(read), notes.getNearFreqPosition(nominal))
            << read << " Hz for " << f << " Hz, trial " << trial;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bands, NoisyBands,
    ::testing::Values(NoisyBand{"sines E1-E2, 30 dB SNR", 41.2034, false, 30},
                      NoisyBand{"sines E1-E2, 20 dB SNR", 41.2034, false, 20},
                      NoisyBand{"sines E1-E2, 10 dB SNR", 41.2034, false, 10},
                      NoisyBand{"sines E2-E3, 10 dB SNR", 82.4069, false, 10},
                      NoisyBand{"harmonic E1-E2, 30 dB SNR", 41.2034, true, 30},
                      NoisyBand{"harmonic E1-E2, 20 dB SNR", 41.2034, true, 20},
                      NoisyBand{"harmonic E1-E2, 10 dB SNR", 41.2034, true, 10},
                      NoisyBand{"harmonic E2-E3, 20 dB SNR", 82.4069, true, 20},
                      NoisyBand{"harmonic E2-E3, 10 dB SNR", 82.4069, true, 10},
                      NoisyBand{"sines E3-E4, 10 dB SNR", 164.814, false, 10},
                      NoisyBand{"sines E4-E5, 10 dB SNR", 329.628, false, 10},
                      NoisyBand{"sines E5-E6, 10 dB SNR", 659.255, false, 10},
                      NoisyBand{"sines E6-E7, 10 dB SNR", 1318.51, false, 10},
                      NoisyBand{"sines E7-3.9 kHz, 10 dB SNR", 2637.02, false, 10},
                      NoisyBand{"sines E7-3.9 kHz, 20 dB SNR", 2637.02, false, 20}));

TEST(PitchFinderRules, NeverReadsBinZero)
{
    // The spectrum the finder is handed may carry any mean in bin 0; with
    // nothing else in it there is nothing to read.
    PitchFinder finder(kPoints, kRate);
    std::vector<double> magnitudes(kPoints / 2, 0.0);
    std::vector<short> ring(kPoints, 1000);
    magnitudes[0] = 1000;
    EXPECT_EQ(finder.getFrequency(magnitudes.data(), ring.data(), 0), 0.0);
}

TEST(PitchFinderRules, NonFiniteMagnitudesReadNoTone)
{
    PitchFinder finder(kPoints, kRate);
    std::vector<double> magnitudes(kPoints / 2, std::numeric_limits<double>::quiet_NaN());
    std::vector<short> ring(kPoints, 0);
    EXPECT_EQ(finder.getFrequency(magnitudes.data(), ring.data(), 0), 0.0);
}

} // namespace
