// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/dspmanager.h"
#include "analysis/ffthandler.h"
#include "analysis/frequencyrefiner.h"
#include "analysis/notemanager.h"
#include "synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int kPoints = 4096;
constexpr double kRate = 8000.0;
constexpr double kBin = kRate / kPoints; // 1.953125 Hz
constexpr double kInf = std::numeric_limits<double>::infinity();

// The refresh cycle's analysis of one ring: transform, strongest bin,
// refinement.
struct Analysis {
    double frequency;
    int peak;
};

class RingAnalysis
{
public:
    Analysis analyse(std::vector<short> ring, int oldest)
    {
        double* magnitudes = fft.computeFFT(ring.data());
        const int peak = DSPManager::getMaxima(magnitudes, kPoints);
        return {refiner.getFrequency(ring.data(), oldest, peak), peak};
    }

private:
    FFTHandler fft{kPoints};
    FrequencyRefiner refiner{kPoints, kRate};
};

double centsBetween(double estimate, double truth)
{
    return 1200 * std::log2(estimate / truth);
}

struct ToneCase {
    const char* why;
    double frequency;
    bool harmonic;
    double snrDb;
    int oldest;
    double toleranceCents;
};

void PrintTo(const ToneCase& c, std::ostream* os)
{
    *os << c.why;
}

class ToneAccuracy : public ::testing::TestWithParam<ToneCase>
{
protected:
    RingAnalysis analysis;
};

TEST_P(ToneAccuracy, ReadsTheToneWithinItsTolerance)
{
    const ToneCase c = GetParam();
    std::mt19937 random(7);
    Tone tone{c.frequency, {}, 8000.0, c.snrDb};
    if (c.harmonic)
        tone.partials = {0.5, 0.4, 0.3, 0.25, 0.2, 0.15};
    const Analysis a = analysis.analyse(synthesizeRing(tone, c.oldest, random), c.oldest);
    EXPECT_NEAR(centsBetween(a.frequency, c.frequency), 0.0, c.toleranceCents)
        << a.frequency << " Hz for " << c.frequency << " Hz";
    EXPECT_LE(std::fabs(a.frequency / kBin - a.peak), 1.0) << "left the peak's neighbourhood";
    NoteManager notes;
    EXPECT_EQ(notes.getNearNote(a.frequency), notes.getNearNote(c.frequency));
}

INSTANTIATE_TEST_SUITE_P(
    Tones, ToneAccuracy,
    ::testing::Values(ToneCase{"bin-centred (bin 225)", 225 * kBin, false, kInf, 0, 0.01},
                      ToneCase{"between bins", 225.3 * kBin, false, kInf, 768, 0.01},
                      ToneCase{"half a bin above", 225.5 * kBin, false, kInf, 256, 0.01},
                      ToneCase{"half a bin below", 224.5 * kBin, false, kInf, 3840, 0.01},
                      ToneCase{"E1, a bass's lowest string", 41.2034, false, kInf, 1024, 0.05},
                      ToneCase{"E2 detuned by -30 cents", 82.4069 * 0.98282, false, kInf, 512,
                               0.05},
                      ToneCase{"A4", 440.0, false, kInf, 2048, 0.01},
                      ToneCase{"near 3.9 kHz", 3900.7, false, kInf, 1280, 0.01},
                      ToneCase{"harmonic E2", 82.4069, true, kInf, 3328, 0.05},
                      ToneCase{"harmonic A2", 110.0, true, kInf, 0, 0.05},
                      // Seeded noise: a few times the spread one window allows at these SNRs.
                      ToneCase{"A3 at 20 dB SNR", 220.0, false, 20, 1536, 0.05},
                      ToneCase{"E2 at 10 dB SNR", 82.4069, false, 10, 2560, 0.4}));

TEST(FrequencyRefinerRules, PeakZeroIsZeroHertz)
{
    FrequencyRefiner refiner(kPoints, kRate);
    std::vector<short> ring(kPoints, 1234);
    EXPECT_EQ(refiner.getFrequency(ring.data(), 0, 0), 0.0);
    // A tone over the mean leaves something near 0 Hz to refine (a real
    // ring's |X(w)|^2 is even, so the search would stay at 0 all the same).
    std::mt19937 random(4);
    ring = synthesizeRing({9.0, {}, 8000.0, kInf}, 0, random);
    for (short& s : ring)
        s = short(s + 1234);
    EXPECT_EQ(refiner.getFrequency(ring.data(), 0, 0), 0.0);
}

// Low tones are where the refinement's two corrections matter: the tone's
// image at -f lies only a few dozen bins away, and a Tukey window does
// not null a constant at these bins as the plain transform does.
struct LowToneCase {
    const char* why;
    double frequency;
    int offset; // added to every sample
};

void PrintTo(const LowToneCase& c, std::ostream* os)
{
    *os << c.why;
}

class LowTone : public ::testing::TestWithParam<LowToneCase>
{
protected:
    FFTHandler fft{kPoints};
    FrequencyRefiner refiner{kPoints, kRate};
};

TEST_P(LowTone, IsNeitherPulledByItsImageNorByTheMean)
{
    const LowToneCase& c = GetParam();
    std::mt19937 random(8);
    std::vector<short> ring = synthesizeRing({c.frequency, {}, 8000.0, kInf}, 2304, random);
    for (short& s : ring)
        s = short(s + c.offset);
    // Clean sines read within 0.0015 cent here; without the image model
    // they were off by up to 0.02 cent, and an offset of this size pulls
    // by more than that when the mean stays in.
    // The strongest bin past bin 0, where the offset alone lies.
    const int peak = 1 + DSPManager::getMaxima(fft.computeFFT(ring.data()) + 1, kPoints - 2);
    const double f = refiner.getFrequency(ring.data(), 2304, peak);
    EXPECT_NEAR(centsBetween(f, c.frequency), 0.0, 0.005)
        << f << " Hz for " << c.frequency << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Tones, LowTone,
    ::testing::Values(LowToneCase{"E1 between bins", 41.2034, 0},
                      LowToneCase{"E1 a quarter bin above its bin", 21.25 * kBin, 0},
                      LowToneCase{"A1 a third of a bin below", 27.67 * kBin, 0},
                      LowToneCase{"E1 over an offset", 41.2034, 12000},
                      LowToneCase{"A1 under a negative offset", 27.67 * kBin, -15000},
                      LowToneCase{"E2 over an offset", 82.4069, 10000}));

TEST(FrequencyRefinerRules, SilenceFallsBackToTheBinCentre)
{
    // Nothing to refine: zero magnitudes everywhere.
    FrequencyRefiner refiner(kPoints, kRate);
    std::vector<short> ring(kPoints, 0);
    for (int peak : {1, 225, 2047})
        EXPECT_EQ(refiner.getFrequency(ring.data(), 0, peak), peak * kBin) << "peak " << peak;
}

TEST(FrequencyRefinerRules, OutOfRangeArgumentsFallBackToTheBinCentre)
{
    FrequencyRefiner refiner(kPoints, kRate);
    std::mt19937 random(1);
    const std::vector<short> ring = synthesizeRing({440.0, {}, 8000.0, kInf}, 0, random);
    EXPECT_EQ(refiner.getFrequency(ring.data(), kPoints, 225), 225 * kBin) << "oldest past the end";
    EXPECT_EQ(refiner.getFrequency(ring.data(), -1, 225), 225 * kBin);
    EXPECT_EQ(refiner.getFrequency(ring.data(), 0, 2048), 2048 * kBin) << "peak past the half";
}

TEST(FrequencyRefinerRules, StaysWithinOneBinOfAWrongPeak)
{
    // A peak handed far from the tone cannot pull the estimate further than a bin.
    FrequencyRefiner refiner(kPoints, kRate);
    std::mt19937 random(2);
    const std::vector<short> ring = synthesizeRing({440.0, {}, 8000.0, kInf}, 0, random);
    for (int peak : {200, 223, 228, 400}) {
        const double f = refiner.getFrequency(ring.data(), 0, peak);
        EXPECT_TRUE(std::isfinite(f));
        EXPECT_LE(std::fabs(f / kBin - peak), 1.0) << "peak " << peak;
    }
}

TEST(FrequencyRefinerRules, TimeOrderMatters)
{
    // The same sound stored from a different slot reads the same; read as if
    // it started at slot 0, the seam would sit inside the window.
    RingAnalysis analysis;
    const double f = 331.7;
    std::mt19937 random(3);
    Tone tone{f, {}, 8000.0, kInf};
    std::mt19937 same = random;
    const Analysis inOrder = analysis.analyse(synthesizeRing(tone, 0, random), 0);
    const Analysis rotated = analysis.analyse(synthesizeRing(tone, 1792, same), 1792);
    EXPECT_NEAR(inOrder.frequency, f, 0.001);
    EXPECT_NEAR(rotated.frequency, f, 0.001);
}

TEST(FrequencyRefinerRules, FullScaleSquareAndClippingStayFinite)
{
    RingAnalysis analysis;
    std::vector<short> square(kPoints), clipped(kPoints);
    for (int n = 0; n < kPoints; ++n) {
        square[n] = (n / 9) % 2 ? 32767 : -32768;
        clipped[n] = short(std::max(-32768.0, std::min(32767.0, 60000 * std::sin(0.3 * n))));
    }
    for (const auto& ring : {square, clipped}) {
        const Analysis a = analysis.analyse(ring, 0);
        EXPECT_TRUE(std::isfinite(a.frequency));
        EXPECT_LE(std::fabs(a.frequency / kBin - a.peak), 1.0);
    }
}

} // namespace
