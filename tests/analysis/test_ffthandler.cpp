// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/ffthandler.h"

#include "support/mathconstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kPoints = 16;

// A 16-point analyser: small enough that every expected bin follows from
// the definition of the transform.
class SpectrumOf16 : public ::testing::Test
{
protected:
    std::vector<double> transform(const std::vector<short>& samples)
    {
        std::vector<short> input = samples;
        double* magnitudes = fft.computeFFT(input.data());
        return std::vector<double>(magnitudes, magnitudes + kPoints / 2);
    }

    FFTHandler fft{kPoints};
};

TEST_F(SpectrumOf16, SilenceGivesZeroEverywhere)
{
    for (double m : transform(std::vector<short>(kPoints, 0)))
        EXPECT_EQ(m, 0.0);
}

TEST_F(SpectrumOf16, ConstantLandsInBinZeroAsItsMagnitude)
{
    // The sum of N samples of c is N c, and the magnitudes are divided by N.
    for (short c : {short(1000), short(-1000), short(-32768)}) {
        const std::vector<double> m = transform(std::vector<short>(kPoints, c));
        EXPECT_DOUBLE_EQ(m[0], std::abs(double(c))) << "constant " << c;
        for (int k = 1; k < kPoints / 2; ++k)
            EXPECT_NEAR(m[k], 0.0, 1e-9) << "constant " << c << ", bin " << k;
    }
}

TEST_F(SpectrumOf16, BinCentredCosineHasHalfItsAmplitudeInItsBin)
{
    // A cosine of 3 cycles in 16 samples splits its amplitude between bins 3
    // and 13 (the negative-frequency image), so bin 3 holds A/2.
    std::vector<short> samples(kPoints);
    for (int i = 0; i < kPoints; ++i)
        samples[i] = short(std::lround(8000 * std::cos(2 * kPi * 3 * i / kPoints)));
    const std::vector<double> m = transform(samples);
    for (int k = 0; k < kPoints / 2; ++k)
        EXPECT_NEAR(m[k], k == 3 ? 4000.0 : 0.0, 0.5) << "bin " << k;
}

TEST_F(SpectrumOf16, ImpulseIsFlat)
{
    // One sample of height h transforms to h in every bin: h / N after scaling.
    std::vector<short> samples(kPoints, 0);
    samples[0] = 1600;
    for (double m : transform(samples))
        EXPECT_DOUBLE_EQ(m, 100.0);
}

TEST_F(SpectrumOf16, NyquistFallsOutsideTheReturnedHalf)
{
    // +h, -h, ... is all in bin N/2, which is not returned: bins 0..N/2-1 stay 0.
    std::vector<short> samples(kPoints);
    for (int i = 0; i < kPoints; ++i)
        samples[i] = i % 2 ? -1000 : 1000;
    for (double m : transform(samples))
        EXPECT_NEAR(m, 0.0, 1e-9);
}

TEST(SpectrumOutput, HighestBinOf4096IsJustBelowHalfTheRate)
{
    // 2048 values come back; a sine of 2047 cycles in 4096 samples is the
    // last of them, 2047 * 8000 / 4096 = 3998.046875 Hz at the capture rate.
    FFTHandler fft(4096);
    std::vector<short> samples(4096);
    for (int i = 0; i < 4096; ++i)
        samples[i] = short(std::lround(1000 * std::sin(2 * kPi * 2047 * i / 4096)));
    double* m = fft.computeFFT(samples.data());
    EXPECT_NEAR(m[2047], 500.0, 0.5);
    EXPECT_NEAR(m[2046], 0.0, 0.5);
    EXPECT_NEAR(m[0], 0.0, 1e-6);
}

TEST(SpectrumSizes, OnePointReturnsTheArrayUntouched)
{
    FFTHandler fft(1);
    short sample = 1234;
    EXPECT_NE(fft.computeFFT(&sample), nullptr);
    EXPECT_EQ(fft.getPoints(), 1);
}

TEST(SpectrumSizes, ChangeFFTPointsKeepsTheLength)
{
    FFTHandler fft(4096);
    fft.changeFFTPoints(64);
    EXPECT_EQ(fft.getPoints(), 4096);
    std::vector<short> samples(4096, 7);
    EXPECT_DOUBLE_EQ(fft.computeFFT(samples.data())[0], 7.0);
}

TEST(SpectrumSizes, EachCallStandsAlone)
{
    FFTHandler fft(kPoints);
    std::vector<short> loud(kPoints, 5000), quiet(kPoints, 3);
    double* first = fft.computeFFT(loud.data());
    double* second = fft.computeFFT(quiet.data());
    EXPECT_EQ(first, second) << "the analyser owns one result array";
    EXPECT_DOUBLE_EQ(second[0], 3.0);
}

} // namespace
