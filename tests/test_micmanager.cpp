// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "micmanager.h"

#include "support/capturefaults.h"
#include "support/capturefile.h"
#include "support/childprocess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace {

constexpr short kBlock = 256;
constexpr int kRing = 4096;
constexpr long kRate = 8000;

// The ring from its oldest sample to its newest.
std::vector<short> inTimeOrder(MicManager& mic, int ringSize)
{
    const short* ring = mic.getTotalBuffer();
    std::vector<short> ordered(ringSize);
    for (int i = 0; i < ringSize; ++i)
        ordered[i] = ring[(mic.getWritePosition() + i) % ringSize];
    return ordered;
}

// True when every sample follows its predecessor in the counting sequence.
::testing::AssertionResult isCounting(const std::vector<short>& samples)
{
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (samples[i] != nextCount(samples[i - 1]))
            return ::testing::AssertionFailure()
                   << "sample " << i << " is " << samples[i] << " after " << samples[i - 1];
    return ::testing::AssertionSuccess();
}

class Capture : public ::testing::Test
{
protected:
    void SetUp() override { capturefaults::reset(); }
    void TearDown() override { capturefaults::reset(); }
};

TEST_F(Capture, StartsWithZeroedBlockAndRing)
{
    CaptureFile file(CaptureFile::countingSamples(kRing, 1));
    MicManager mic(kBlock, kRing, kRate);
    EXPECT_EQ(mic.getWritePosition(), 0);
    EXPECT_EQ(std::vector<short>(mic.getBuffer(), mic.getBuffer() + kBlock),
              std::vector<short>(kBlock, 0));
    EXPECT_EQ(std::vector<short>(mic.getTotalBuffer(), mic.getTotalBuffer() + kRing),
              std::vector<short>(kRing, 0));
    mic.closeDev();
}

TEST_F(Capture, BlocksLandInTheirSlotsAndTheRingWraps)
{
    CaptureFile file(CaptureFile::countingSamples(40 * kBlock));
    MicManager mic(kBlock, kRing, kRate);
    for (int read = 1; read <= 17; ++read) {
        mic.readBuffer();
        EXPECT_EQ(mic.getWritePosition(), (read * kBlock) % kRing) << "after read " << read;
        const int slot = ((read - 1) * kBlock) % kRing;
        for (int k = 0; k < kBlock; ++k) {
            const short expected = short((read - 1) * kBlock + k);
            ASSERT_EQ(mic.getBuffer()[k], expected) << "read " << read << ", frame " << k;
            ASSERT_EQ(mic.getTotalBuffer()[slot + k], expected) << "read " << read;
        }
    }
    // After 17 reads the first slot holds the 17th block, the rest blocks 2 to 16.
    EXPECT_EQ(mic.getTotalBuffer()[0], 16 * kBlock);
    EXPECT_EQ(mic.getTotalBuffer()[kBlock], kBlock);
    EXPECT_TRUE(isCounting(inTimeOrder(mic, kRing)));
    mic.closeDev();
}

TEST_F(Capture, RingThatIsNoMultipleOfTheBlockWrapsSampleBySample)
{
    constexpr int kOddRing = 1000;
    CaptureFile file(CaptureFile::countingSamples(40 * kBlock));
    MicManager mic(kBlock, kOddRing, kRate);
    for (int read = 1; read <= 9; ++read) {
        mic.readBuffer();
        ASSERT_EQ(mic.getWritePosition(), (read * kBlock) % kOddRing) << "after read " << read;
    }
    EXPECT_TRUE(isCounting(inTimeOrder(mic, kOddRing)));
    EXPECT_EQ(inTimeOrder(mic, kOddRing).back(), 9 * kBlock - 1) << "the newest sample";
    mic.closeDev();
}

TEST_F(Capture, BlockSizeZeroLeavesTheRingAlone)
{
    CaptureFile file(CaptureFile::countingSamples(4 * kBlock, 1));
    MicManager mic(0, kRing, kRate);
    for (int read = 0; read < 3; ++read)
        mic.readBuffer();
    EXPECT_EQ(mic.getWritePosition(), 0);
    EXPECT_EQ(std::vector<short>(mic.getTotalBuffer(), mic.getTotalBuffer() + kRing),
              std::vector<short>(kRing, 0));
    mic.closeDev();
}

TEST_F(Capture, PopulateTotalBufferAppendsTheWholeBlock)
{
    CaptureFile file(CaptureFile::countingSamples(4 * kBlock));
    MicManager mic(kBlock, kRing, kRate);
    mic.readBuffer();
    mic.populateTotalBuffer();
    EXPECT_EQ(mic.getWritePosition(), 2 * kBlock);
    for (int k = 0; k < kBlock; ++k)
        ASSERT_EQ(mic.getTotalBuffer()[kBlock + k], mic.getBuffer()[k]) << "frame " << k;
    mic.closeDev();
}

TEST_F(Capture, SetBufferSizeChangesNothing)
{
    CaptureFile file(CaptureFile::countingSamples(4 * kBlock));
    MicManager mic(kBlock, kRing, kRate);
    mic.setBufferSize(64);
    mic.readBuffer();
    EXPECT_EQ(mic.getWritePosition(), kBlock);
    EXPECT_EQ(mic.getBuffer()[kBlock - 1], kBlock - 1);
    mic.closeDev();
}

struct OpenFailure {
    const char* why;
    bool withDefault;
    long rate;
    const char* output;
};

void PrintTo(const OpenFailure& c, std::ostream* os)
{
    *os << c.why;
}

class CaptureOpen : public ::testing::TestWithParam<OpenFailure>
{
};

TEST_P(CaptureOpen, FailurePrintsOneLineAndExitsWithOne)
{
    const OpenFailure c = GetParam();
    CaptureFile file = c.withDefault ? CaptureFile(CaptureFile::countingSamples(kBlock))
                                     : CaptureFile::withoutDefault();
    const ChildResult child = runInChild([&] { MicManager mic(kBlock, kRing, c.rate); });
    EXPECT_EQ(child.output, c.output);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CaptureOpen,
    ::testing::Values(OpenFailure{"no default PCM", false, kRate,
                                  "Capture open error: No such file or directory\n"},
                      // A rate of 0 Hz cannot be configured, even with resampling allowed.
                      OpenFailure{"configure fails", true, 0,
                                  "Capture open error: Invalid argument\n"}));

TEST_F(Capture, OpensWithFourBlocksOfHeadroom)
{
    // With the file plugin, a buffer smaller than one read delivers nothing:
    // a full first block shows the stream was given room for whole reads.
    CaptureFile file(CaptureFile::countingSamples(2 * kBlock, 1));
    MicManager mic(kBlock, kRing, kRate);
    mic.readBuffer();
    EXPECT_EQ(mic.getWritePosition(), kBlock);
    EXPECT_EQ(mic.getBuffer()[kBlock - 1], kBlock);
    mic.closeDev();
}

struct FaultCase {
    const char* why;
    capturefaults::Fault fault;
    int advance;       // samples the faulty read adds to the ring
    long recoverCalls; // calls of snd_pcm_recover it makes
    bool lost;
    const char* error;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.why;
}

class CaptureFault : public ::testing::TestWithParam<FaultCase>
{
protected:
    void SetUp() override { capturefaults::reset(); }
    void TearDown() override { capturefaults::reset(); }
};

TEST_P(CaptureFault, RingOnlyEverReceivesFreshSamples)
{
    const FaultCase c = GetParam();
    constexpr long kFaultyRead = 20;
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    MicManager mic(kBlock, kRing, kRate);
    for (long read = 0; read < kFaultyRead; ++read)
        mic.readBuffer();
    const std::vector<short> before = inTimeOrder(mic, kRing);
    const int positionBefore = mic.getWritePosition();

    capturefaults::schedule(kFaultyRead, c.fault);
    mic.readBuffer();

    EXPECT_EQ(mic.getWritePosition(), (positionBefore + c.advance) % kRing);
    EXPECT_EQ(capturefaults::getRecoverCalls(), c.recoverCalls);
    EXPECT_EQ(mic.isDeviceLost(), c.lost);
    EXPECT_EQ(mic.getCaptureError(), c.error);
    EXPECT_TRUE(isCounting(inTimeOrder(mic, kRing))) << "a stale block entered the ring";
    if (c.advance > 0) {
        EXPECT_EQ(inTimeOrder(mic, kRing).back(), short(before.back() + c.advance));
    }

    const long callsAfterFault = capturefaults::getReadCalls();
    for (int read = 0; read < 4; ++read)
        mic.readBuffer();
    if (c.lost) {
        EXPECT_EQ(inTimeOrder(mic, kRing), before) << "a lost device leaves the ring as it is";
        EXPECT_EQ(capturefaults::getReadCalls(), callsAfterFault) << "no reads after the loss";
    } else {
        EXPECT_EQ(mic.getWritePosition(), (positionBefore + c.advance + 4 * kBlock) % kRing);
        EXPECT_TRUE(isCounting(inTimeOrder(mic, kRing)));
    }
    mic.closeDev();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CaptureFault,
    ::testing::Values(
        // Recovered within the call, and the second read brings a whole block.
        FaultCase{"overrun", capturefaults::Fault::Overrun, kBlock, 1, false, ""},
        FaultCase{"suspend", capturefaults::Fault::Suspend, kBlock, 1, false, ""},
        FaultCase{"short read", capturefaults::Fault::ShortRead, kBlock / 2, 0, false, ""},
        FaultCase{"device lost", capturefaults::Fault::DeviceLost, 0, 0, true, "No such device"},
        FaultCase{"recovery fails", capturefaults::Fault::RecoverFails, 0, 1, true,
                  "No such device"},
        // A signal interrupts the read: recovered and read again like an overrun.
        FaultCase{"interrupted", capturefaults::Fault::Interrupted, kBlock, 1, false, ""},
        // Nothing to read just now: nothing appended, and the device is not lost.
        FaultCase{"would block", capturefaults::Fault::WouldBlock, 0, 0, false, ""}));

} // namespace
