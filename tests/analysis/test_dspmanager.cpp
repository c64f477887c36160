// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/dspmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Tests DSPManager's search for the strongest bin, its window tables and their use on samples. The
// search and the tables' shape run as parameterised cases, one struct per case, while the single
// tests pin edge lengths, rounding and unknown types. Several checks compare doubles for exact
// equality, so they hold only while the tables use the truncated 2 pi and the same order of
// operations.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Stands past the searched half of every array below: if it were read it
// would win, so a right answer shows the search stopped in time.
constexpr double kSentinel = 1e9;

struct MaximaCase {
    const char* why;
    std::vector<double> values;
    // The length handed to getMaxima(), not the size of values: count / 2 entries are searched,
    // and the array ends with the sentinel right after them. Count 7 searches indices 0 to 2.
    int count;
    short expected;
};

void PrintTo(const MaximaCase& c, std::ostream* os)
{
    *os << c.why;
}

class StrongestBin : public ::testing::TestWithParam<MaximaCase>
{
};

TEST_P(StrongestBin, FindsTheFirstLargestMagnitudeInTheFirstHalf)
{
    // A copy, because GetParam() returns a const reference, whose data() would be a pointer to
    // const.
    MaximaCase c = GetParam();
    EXPECT_EQ(DSPManager::getMaxima(c.values.data(), c.count), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrongestBin,
    ::testing::Values(MaximaCase{"count 0 reads nothing", {kSentinel}, 0, 0},
                      MaximaCase{"count 1 reads nothing", {kSentinel}, 1, 0},
                      MaximaCase{
                          "equal maxima go to the lower index", {1, 5, 5, 2, kSentinel}, 8, 1},
                      MaximaCase{"odd count 2m+1 searches m values", {1, 2, 3, kSentinel}, 7, 2},
                      MaximaCase{"all zero is bin 0", {0, 0, 0, 0, kSentinel}, 8, 0},
                      MaximaCase{"bin 0 takes part", {9, 1, 2, 3, kSentinel}, 8, 0},
                      MaximaCase{"magnitude, not sign", {1, -7, 3, 2, kSentinel}, 8, 1},
                      MaximaCase{"NaN never wins", {kNaN, kNaN, 4, kNaN, kSentinel}, 8, 2},
                      MaximaCase{"all NaN is bin 0", {kNaN, kNaN, kSentinel}, 4, 0}));

TEST(StrongestBinRange, ReturnsTheLastBinOf2048)
{
    std::vector<double> values(4096, 0.0);
    // The only non-zero value in range sits at the last searched index: a search ending one bin
    // early would return 0, one bin late 2048.
    values[2047] = 1.0;
    values[2048] = kSentinel;
    EXPECT_EQ(DSPManager::getMaxima(values.data(), 4096), 2047);
}

TEST(WindowConstants, AreTruncatedMultiplesOfTwoPi)
{
    EXPECT_EQ(DSPManager::kTwoPi, 6.28318);
    // Doubling is exact in binary, so this matches the decimal literal to the last bit, unlike the
    // tripled constant below.
    EXPECT_EQ(DSPManager::kFourPi, 12.56636);
    // 3 x 6.28318 in double precision is one unit in the last place below 18.84954.
    EXPECT_EQ(DSPManager::kSixPi, 18.849539999999998);
    EXPECT_EQ(DSPManager::kSixPi, std::nextafter(18.84954, 0.0));
}

struct WindowCase {
    DSPManager::WindowType type;
    double first;
    double middle; // at i = D / 2 for an odd length, where the cosines are about -1, +1, -1
};

void PrintTo(const WindowCase& c, std::ostream* os)
{
    // Indexed by the enumerator's value, so the order must follow WindowType.
    const char* names[] = {"Hamming", "Hann", "Blackman", "BlackmanHarris"};
    *os << names[c.type];
}

class WindowTable : public ::testing::TestWithParam<WindowCase>
{
protected:
    // An odd length gives an even D = 4096, so one sample, i = 2048, lies at the middle of the
    // table.
    static constexpr long kLength = 4097;
    DSPManager dsp{kLength};
};

TEST_P(WindowTable, StartsAtItsFloorAndPeaksInTheMiddle)
{
    const WindowCase c = GetParam();
    const double* w = dsp.getWindow(c.type);
    // Fatal, since the lines below read through the pointer.
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w[0], c.first, 1e-12);
    // The truncated 2 pi puts the middle a hair short of the exact angle.
    EXPECT_NEAR(w[kLength / 2], c.middle, 1e-9);
    // Stops at i = 2047, so the strict rise is checked up to the sample before the middle.
    for (long i = 1; i < kLength / 2; ++i)
        ASSERT_LT(w[i - 1], w[i]) << "rising half, i = " << i;
}

// At the ends every cosine is 1, so the terms alternate in sign: Blackman-Harris starts at
// 0.00006. In the middle the signs turn and all terms add up to 1.
INSTANTIATE_TEST_SUITE_P(Tables, WindowTable,
                         ::testing::Values(
                             // Hamming: 0.53836 - 0.46164 at the ends, the sum in the middle.
                             WindowCase{DSPManager::Hamming, 0.53836 - 0.46164, 1.0},
                             WindowCase{DSPManager::Hann, 0.0, 1.0},
                             WindowCase{DSPManager::Blackman, 0.42 - 0.5 + 0.08, 1.0},
                             WindowCase{DSPManager::BlackmanHarris,
                                        0.35875 - 0.48829 + 0.14128 - 0.01168,
                                        0.35875 + 0.48829 + 0.14128 + 0.01168}));

TEST(HannTable, LastValueShowsTheTruncatedAngle)
{
    DSPManager dsp(4096);
    const double* hann = dsp.getWindow(DSPManager::Hann);
    EXPECT_EQ(hann[0], 0.0);
    // At i = D the angle is 6.28318, about 5.3e-6 short of a full turn, which leaves roughly
    // 7e-12. With a closer 2 pi this would differ, and the bounds below hold it between 0 and
    // 1e-10.
    EXPECT_EQ(hann[4095], 0.5 * (1 - std::cos(6.28318)));
    EXPECT_GT(hann[4095], 0.0);
    EXPECT_LT(hann[4095], 1e-10);
}

TEST(HammingTable, UsesTheExactCoefficients)
{
    DSPManager dsp(5);
    const double* w = dsp.getWindow(DSPManager::Hamming);
    // Multiplying before dividing by D = 4 matters: another order could round differently and
    // break the exact comparison.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w[i], 0.53836 - 0.46164 * std::cos(6.28318 * i / 4.0)) << "i = " << i;
}

TEST(WindowOfOne, IsASingleOne)
{
    // With one sample D is 0 and i / D has no value, so each type has to give 1, which leaves a
    // sample unchanged.
    DSPManager dsp(1);
    for (short type = 0; type < 4; ++type)
        EXPECT_EQ(dsp.getWindow(type)[0], 1.0) << "type " << type;
    short sample = -1234;
    dsp.applyWindow(&sample, DSPManager::Hann);
    EXPECT_EQ(sample, -1234);
}

TEST(ApplyWindow, MultipliesAndTruncatesTowardZero)
{
    DSPManager dsp(5);
    // Hann of length 5 (D = 4): 0, ~0.5, ~1, ~0.5, ~0 with the truncated 2 pi.
    std::vector<short> samples{1000, 1001, -1001, -1001, 1000};
    dsp.applyWindow(samples.data(), DSPManager::Hann);
    const double* w = dsp.getWindow(DSPManager::Hann);
    EXPECT_EQ(samples[0], 0) << "the first sample of a block goes to 0";
    EXPECT_EQ(samples[1], short(1001 * w[1])); // 500.5... truncates to 500
    EXPECT_EQ(samples[1], 500);
    // -1001 times about 0.500002 is near -500.502; rounding down would give -501.
    EXPECT_EQ(samples[3], -500) << "negative products truncate toward zero";
    // The middle weight is about 1.8e-12 below 1, so the product falls just short of -1001 and
    // truncates to -1000.
    EXPECT_EQ(samples[2], short(-1001 * w[2]));
}

TEST(ApplyWindow, UnknownTypeLeavesTheSamplesAlone)
{
    DSPManager dsp(4);
    // -1 and 4 are the nearest values outside the valid types 0 to 3.
    for (short type : {short(-1), short(4), short(100)}) {
        std::vector<short> samples{100, -200, 300, -400};
        dsp.applyWindow(samples.data(), type);
        EXPECT_EQ(samples, (std::vector<short>{100, -200, 300, -400})) << "type " << type;
        EXPECT_EQ(dsp.getWindow(type), nullptr);
    }
}

} // namespace
