// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "micmanager.h"

#include "support/capturefaults.h"
#include "support/capturefile.h"
#include "support/childprocess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace {

// Drives MicManager with sample files that count upwards and with faults injected at chosen device
// reads. A sample's value tells its place in the sequence, so a skipped, repeated or stale block
// shows as a break in the count: inTimeOrder() unrolls the ring and isCounting() looks for such
// breaks. A CaptureFile has to exist before the MicManager, which opens the default device in its
// constructor, and a fault has to be scheduled before the read it is meant for.
constexpr short kBlock = 256;
// Sixteen whole blocks, so the sixteenth read brings the write position back to 0. At kRate the
// ring holds 512 ms of sound and a block 32 ms.
constexpr int kRing = 4096;
constexpr long kRate = 8000;

// The ring from its oldest sample to its newest.
std::vector<short> inTimeOrder(MicManager& mic, int ringSize)
{
    const short* ring = mic.getTotalBuffer();
    std::vector<short> ordered(ringSize);
    // The write position is the next slot to be overwritten and so holds the oldest sample. With a
    // ring of 1000 and position 304, i = 0 reads index 304 and i = 999 reads index 303. ringSize
    // must be the size the MicManager was built with.
    for (int i = 0; i < ringSize; ++i)
        ordered[i] = ring[(mic.getWritePosition() + i) % ringSize];
    return ordered;
}

// True when every sample follows its predecessor in the counting sequence.
::testing::AssertionResult isCounting(const std::vector<short>& samples)
{
    // The first sample has no predecessor to compare with, so a vector of one sample or none
    // passes. Callers fill the whole ring first, because its initial zeros do not count up.
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (samples[i] != nextCount(samples[i - 1]))
            return ::testing::AssertionFailure()
                   << "sample " << i << " is " << samples[i] << " after " << samples[i - 1];
    return ::testing::AssertionSuccess();
}

class Capture : public ::testing::Test
{
protected:
    // The fault schedule and the call counters belong to no MicManager, so they outlive a test.
    // Resetting before and after keeps a fault that was scheduled but not reached from hitting the
    // next test.
    void SetUp() override { capturefaults::reset(); }
    void TearDown() override { capturefaults::reset(); }
};

TEST_F(Capture, StartsWithZeroedBlockAndRing)
{
    // Counting from 1 keeps real samples apart from the initial zeros: a block stored during
    // construction would show at once.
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
        // Read 17 goes to slot 16 * 256 % 4096 = 0 and leaves the write position at 4352 % 4096 =
        // 256. The samples reach 4351 at most, so the cast to short below loses nothing.
        const int slot = ((read - 1) * kBlock) % kRing;
        for (int k = 0; k < kBlock; ++k) {
            const short expected = short((read - 1) * kBlock + k);
            ASSERT_EQ(mic.getBuffer()[k], expected) << "read " << read << ", frame " << k;
            ASSERT_EQ(mic.getTotalBuffer()[slot + k], expected) << "read " << read;
        }
    }
    // After 17 reads the first slot holds the 17th block, the rest blocks 2 to 16.
    EXPECT_EQ(mic.getTotalBuffer()[0], 16 * kBlock);
    // The second slot has not been overwritten yet: it still holds the second block, whose first
    // sample is 256.
    EXPECT_EQ(mic.getTotalBuffer()[kBlock], kBlock);
    EXPECT_TRUE(isCounting(inTimeOrder(mic, kRing)));
    mic.closeDev();
}

TEST_F(Capture, RingThatIsNoMultipleOfTheBlockWrapsSampleBySample)
{
    constexpr int kOddRing = 1000;
    CaptureFile file(CaptureFile::countingSamples(40 * kBlock));
    MicManager mic(kBlock, kOddRing, kRate);
    // The fourth block starts at 768, so 232 samples fit before the end of the ring and 24 go to
    // its start, leaving the position at 1024 % 1000 = 24.
    for (int read = 1; read <= 9; ++read) {
        mic.readBuffer();
        ASSERT_EQ(mic.getWritePosition(), (read * kBlock) % kOddRing) << "after read " << read;
    }
    EXPECT_TRUE(isCounting(inTimeOrder(mic, kOddRing)));
    // Nine reads bring the samples 0 to 2303, of which the ring keeps the last 1000, 1304 to 2303.
    EXPECT_EQ(inTimeOrder(mic, kOddRing).back(), 9 * kBlock - 1) << "the newest sample";
    mic.closeDev();
}

TEST_F(Capture, BlockSizeZeroLeavesTheRingAlone)
{
    CaptureFile file(CaptureFile::countingSamples(4 * kBlock, 1));
    MicManager mic(0, kRing, kRate);
    // With no frames to a block, repeated reads must neither move the write position nor touch a
    // sample of the ring.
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
    // readBuffer() has already stored the block at 0 to 255, so this call stores the same block
    // once more at 256 to 511 and moves the position to 512.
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
    // The block size given to the constructor stays in force: the next read still brings 256
    // frames, not 64, and fills the last index, 255.
    mic.setBufferSize(64);
    mic.readBuffer();
    EXPECT_EQ(mic.getWritePosition(), kBlock);
    EXPECT_EQ(mic.getBuffer()[kBlock - 1], kBlock - 1);
    mic.closeDev();
}

// One way for the constructor to fail: withDefault false leaves ALSA without a default PCM, rate
// is passed on to MicManager, and output is the whole text the child must print.
struct OpenFailure {
    const char* why;
    bool withDefault;
    long rate;
    const char* output;
};

// GoogleTest finds this overload by the argument's type and names the case by its reason instead
// of dumping the bytes of the struct.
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
    // A failed open ends the process from within the constructor, so it has to happen in a child;
    // here it would end the whole test program.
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
    // The file counts from 1, so frame 255 holds the value 256.
    EXPECT_EQ(mic.getBuffer()[kBlock - 1], kBlock);
    mic.closeDev();
}

TEST_F(Capture, AsksForFourBlocksOfBuffering)
{
    // The null device grants the buffer asked for: four 256-frame blocks.
    CaptureFile file(CaptureFile::countingSamples(2 * kBlock, 1));
    MicManager mic(kBlock, kRing, kRate);
    // That makes 1024 frames, or 128 ms at kRate, which a reader may fall behind before the device
    // overruns.
    EXPECT_EQ(capturefaults::getGrantedBufferFrames(), 4ul * kBlock);
    mic.closeDev();
}

// What one injected fault must lead to. A positive advance also means that the faulty readBuffer()
// call itself returns true, and error is the text getCaptureError() gives afterwards, empty while
// the device is kept.
struct FaultCase {
    const char* why;
    capturefaults::Fault fault;
    int advance;       // samples the faulty read adds to the ring
    long recoverCalls; // calls of snd_pcm_recover it makes
    long resumeCalls;  // calls of snd_pcm_resume it makes
    bool lost;
    bool gap; // the ring holds a break until it has been refilled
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
    // Reads are numbered from 0, so the fault hits the 21st. By then the ring has been filled and
    // has wrapped: the write position is 5120 % 4096 = 1024, and no initial zeros are left to
    // disturb isCounting().
    constexpr long kFaultyRead = 20;
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    MicManager mic(kBlock, kRing, kRate);
    for (long read = 0; read < kFaultyRead; ++read)
        ASSERT_TRUE(mic.readBuffer());
    const std::vector<short> before = inTimeOrder(mic, kRing);
    const int positionBefore = mic.getWritePosition();

    // The number is that of a device read, not of a readBuffer() call; the two agree up to here
    // because the calls so far made one read each. After an overrun a single call reads twice.
    capturefaults::schedule(kFaultyRead, c.fault);
    EXPECT_EQ(mic.readBuffer(), c.advance > 0) << "true exactly when a block came";

    EXPECT_EQ(mic.getWritePosition(), (positionBefore + c.advance) % kRing);
    EXPECT_EQ(capturefaults::getRecoverCalls(), c.recoverCalls);
    EXPECT_EQ(capturefaults::getResumeCalls(), c.resumeCalls);
    EXPECT_EQ(mic.isDeviceLost(), c.lost);
    EXPECT_EQ(mic.getCaptureError(), c.error);
    // The count runs on even across an overrun, as the injected fault takes no samples from the
    // file. The gap flag therefore has to come from the reported error and cannot be checked
    // through the samples.
    EXPECT_TRUE(isCounting(inTimeOrder(mic, kRing))) << "a stale block entered the ring";
    if (c.advance > 0) {
        // The newest sample was 5120; a call that brings a block makes it 5376.
        EXPECT_EQ(inTimeOrder(mic, kRing).back(), short(before.back() + c.advance));
    }

    const long callsAfterFault = capturefaults::getReadCalls();
    // These calls follow at once, well within the reopen interval, so a lost device must stay lost
    // through all four. After a short read, the first of them completes the waiting half block and
    // stores it whole.
    for (int read = 0; read < 4; ++read)
        EXPECT_EQ(mic.readBuffer(), !c.lost);
    if (c.lost) {
        EXPECT_EQ(inTimeOrder(mic, kRing), before) << "a lost device leaves the ring as it is";
        EXPECT_EQ(capturefaults::getReadCalls(), callsAfterFault) << "no reads after the loss";
        return;
    }
    EXPECT_EQ(mic.getWritePosition(), (positionBefore + c.advance + 4 * kBlock) % kRing);
    EXPECT_TRUE(isCounting(inTimeOrder(mic, kRing)));
    EXPECT_EQ(mic.hasGapInRing(), c.gap);
    // Sixteen blocks after the break the ring holds only sound from after it.
    const int blocksSinceBreak = 4 + c.advance / kBlock;
    // After an overrun the faulty call has already brought one block, so the count starts at 5 and
    // ten more reads make it 15. Where that call brought none, it starts at 4 and takes eleven.
    for (int read = blocksSinceBreak; read < kRing / kBlock - 1; ++read)
        mic.readBuffer();
    EXPECT_EQ(mic.hasGapInRing(), c.gap) << "one block short of a whole ring";
    // The sixteenth block overwrites the last samples from before the break, so the flag has to
    // clear here and no sooner.
    mic.readBuffer();
    EXPECT_FALSE(mic.hasGapInRing());
    mic.closeDev();
}

// The values after the fault are advance, recover calls, resume calls, lost, gap and error: the
// overrun row expects one block, one recovery, no resume, a kept device and a gap.
INSTANTIATE_TEST_SUITE_P(
    Faults, CaptureFault,
    ::testing::Values(
        // Recovered within the call, and the second read brings a whole block.
        FaultCase{"overrun", capturefaults::Fault::Overrun, kBlock, 1, 0, false, true, ""},
        // Resumed in place with one try, never through snd_pcm_recover.
        FaultCase{"suspend", capturefaults::Fault::Suspend, kBlock, 0, 1, false, true, ""},
        // Half a block waits for its other half, which the next read brings.
        FaultCase{"short read", capturefaults::Fault::ShortRead, 0, 0, 0, false, false, ""},
        FaultCase{"device lost", capturefaults::Fault::DeviceLost, 0, 0, 0, true, false,
                  "No such device"},
        FaultCase{"recovery fails", capturefaults::Fault::RecoverFails, 0, 1, 0, true, false,
                  "No such device"},
        // A signal interrupts the read: nothing is lost, and it is read again.
        FaultCase{"interrupted", capturefaults::Fault::Interrupted, kBlock, 0, 0, false, false, ""},
        // Nothing to read just now: nothing appended, and the device is not lost.
        FaultCase{"would block", capturefaults::Fault::WouldBlock, 0, 0, 0, false, false, ""}));

TEST_F(Capture, SecondOverrunRightAfterRecoveryIsRecoveredToo)
{
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    MicManager mic(kBlock, kRing, kRate);
    for (int read = 0; read < 20; ++read)
        mic.readBuffer();
    // Read 21 is the one that follows the first recovery.
    capturefaults::schedule(20, capturefaults::Fault::Overrun);
    capturefaults::schedule(21, capturefaults::Fault::Overrun);
    const int positionBefore = mic.getWritePosition();
    // The call reads, recovers, reads again and recovers again, then gives up for now without a
    // block. The device is ready once more, so the next call succeeds with its first read.
    EXPECT_FALSE(mic.readBuffer());
    EXPECT_EQ(capturefaults::getRecoverCalls(), 2);
    EXPECT_FALSE(mic.isDeviceLost());
    EXPECT_TRUE(mic.readBuffer());
    EXPECT_EQ(mic.getWritePosition(), (positionBefore + kBlock) % kRing);
    EXPECT_TRUE(isCounting(inTimeOrder(mic, kRing)));
    EXPECT_TRUE(mic.hasGapInRing());
    mic.closeDev();
}

TEST_F(Capture, OverrunsBetweenBlocksNeverLoseTheDevice)
{
    // Failures are counted in a row: a block in between starts the count anew.
    CaptureFile file(CaptureFile::countingSamples(200 * kBlock, 1));
    MicManager mic(kBlock, kRing, kRate);
    // Call n makes read 2n, which fails, and read 2n + 1, which brings the block. That gives sixty
    // failures in all but no two in a row.
    for (long read = 0; read < 120; read += 2)
        capturefaults::schedule(read, capturefaults::Fault::Overrun);
    for (int call = 0; call < 60; ++call)
        ASSERT_TRUE(mic.readBuffer()) << "call " << call;
    EXPECT_FALSE(mic.isDeviceLost());
    EXPECT_TRUE(isCounting(inTimeOrder(mic, kRing)));
    mic.closeDev();
}

TEST_F(Capture, DeadServerWhoseRecoverySucceedsIsALostDevice)
{
    // Every read fails with -EPIPE and snd_pcm_recover reports success.
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    MicManager mic(kBlock, kRing, kRate);
    for (int read = 0; read < 20; ++read)
        mic.readBuffer();
    capturefaults::schedule(20, capturefaults::Fault::ServerDied);
    int calls = 0;
    // The second condition ends the loop should the loss not be reported; the assertion after it
    // then stops the test.
    while (!mic.isDeviceLost() && calls < 10 * MicManager::kFailedReadsToLoss) {
        EXPECT_FALSE(mic.readBuffer());
        ++calls;
    }
    ASSERT_TRUE(mic.isDeviceLost());
    EXPECT_EQ(mic.getCaptureError(), "Broken pipe");
    EXPECT_EQ(capturefaults::getReadCalls() - 20, MicManager::kFailedReadsToLoss)
        << "lost after that many failed reads in a row";
    // Fewer recoveries than failed reads: the failure that completes the count declares the loss
    // instead of recovering once more.
    EXPECT_LT(capturefaults::getRecoverCalls(), MicManager::kFailedReadsToLoss);

    // Lost, it stops reading at once: no spinning on the dead stream.
    const long reads = capturefaults::getReadCalls();
    const long recovers = capturefaults::getRecoverCalls();
    for (int call = 0; call < 100; ++call)
        EXPECT_FALSE(mic.readBuffer());
    EXPECT_EQ(capturefaults::getReadCalls(), reads);
    EXPECT_EQ(capturefaults::getRecoverCalls(), recovers);
}

TEST_F(Capture, SuspendThatLastsIsTriedOncePerCallAndNeverWaitedFor)
{
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    MicManager mic(kBlock, kRing, kRate);
    for (int read = 0; read < 20; ++read)
        mic.readBuffer();
    constexpr long kBusyResumes = 5;
    // The last argument is the number of resume attempts that fail, so the sixth call is the first
    // whose resume works.
    capturefaults::schedule(20, capturefaults::Fault::LongSuspend, kBusyResumes);
    for (long call = 1; call <= kBusyResumes; ++call) {
        EXPECT_FALSE(mic.readBuffer());
        EXPECT_EQ(capturefaults::getResumeCalls(), call) << "one resume per call, no more";
    }
    // Twenty good reads and the one that reported the suspension; the calls after it tried to
    // resume and did not read.
    EXPECT_EQ(capturefaults::getReadCalls(), 21) << "no reads while suspended";
    EXPECT_EQ(capturefaults::getRecoverCalls(), 0) << "its resume loop would block";
    EXPECT_FALSE(mic.isDeviceLost());
    EXPECT_TRUE(mic.readBuffer()) << "resumed, and read at once";
    EXPECT_TRUE(isCounting(inTimeOrder(mic, kRing)));
    EXPECT_TRUE(mic.hasGapInRing());
    mic.closeDev();
}

TEST_F(Capture, StallIsToldAfterASecondAndBreaksTheRing)
{
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    MicManager mic(kBlock, kRing, kRate);
    for (int read = 0; read < 20; ++read)
        mic.readBuffer();
    constexpr long kStalledReads = 3;
    // The three stalled reads are used up by the three calls below that return false, and the
    // fourth call gets a block.
    capturefaults::schedule(20, capturefaults::Fault::Stall, kStalledReads);
    EXPECT_FALSE(mic.readBuffer());
    EXPECT_FALSE(mic.isWithoutSound()) << "a moment without a block is no silence";
    EXPECT_FALSE(mic.hasGapInRing());
    std::this_thread::sleep_for(MicManager::kSilenceTimeout);
    // Time alone turns this true, as no read has been made since the check before the sleep.
    EXPECT_TRUE(mic.isWithoutSound());
    EXPECT_FALSE(mic.readBuffer());
    EXPECT_TRUE(mic.hasGapInRing()) << "sound from before the silence is joined to what follows";
    EXPECT_FALSE(mic.readBuffer());
    EXPECT_TRUE(mic.readBuffer()) << "the stall is over";
    EXPECT_FALSE(mic.isWithoutSound());
    // The first block ends the silence but not the gap, since the ring still holds sound from
    // before the stall.
    EXPECT_TRUE(mic.hasGapInRing());
    EXPECT_FALSE(mic.isDeviceLost());
    mic.closeDev();
}

TEST_F(Capture, LostDeviceOpensAgainBySelfWithAFreshRing)
{
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    MicManager mic(kBlock, kRing, kRate);
    for (int read = 0; read < 20; ++read)
        mic.readBuffer();
    // Gone at read 20; the first open after it fails, the second succeeds.
    capturefaults::schedule(20, capturefaults::Fault::DeviceLost, 1);
    EXPECT_FALSE(mic.readBuffer());
    ASSERT_TRUE(mic.isDeviceLost());
    EXPECT_FALSE(mic.isWithoutSound()) << "lost, not silent";
    // The count already includes the open made by the constructor, so the checks below compare
    // with this value.
    const long opens = capturefaults::getOpenCalls();
    EXPECT_FALSE(mic.readBuffer());
    EXPECT_EQ(capturefaults::getOpenCalls(), opens) << "no open straight after the loss";

    std::this_thread::sleep_for(MicManager::kReopenInterval);
    EXPECT_FALSE(mic.readBuffer());
    EXPECT_EQ(capturefaults::getOpenCalls(), opens + 1);
    EXPECT_TRUE(mic.isDeviceLost()) << "that open failed";
    // The failed attempt starts the interval anew, so a call straight after it must not open
    // again.
    EXPECT_FALSE(mic.readBuffer());
    EXPECT_EQ(capturefaults::getOpenCalls(), opens + 1) << "at most one open a second";

    std::this_thread::sleep_for(MicManager::kReopenInterval);
    EXPECT_TRUE(mic.readBuffer()) << "opened, and read in the same call";
    EXPECT_FALSE(mic.isDeviceLost());
    EXPECT_EQ(mic.getCaptureError(), "");
    EXPECT_FALSE(mic.hasGapInRing());
    // The file plays again from its start; nothing from before the loss is left.
    EXPECT_EQ(mic.getWritePosition(), kBlock);
    EXPECT_EQ(std::vector<short>(mic.getTotalBuffer(), mic.getTotalBuffer() + kBlock),
              CaptureFile::countingSamples(kBlock, 1));
    EXPECT_EQ(std::vector<short>(mic.getTotalBuffer() + kBlock, mic.getTotalBuffer() + kRing),
              std::vector<short>(kRing - kBlock, 0));
    EXPECT_TRUE(mic.readBuffer());
    // The first block after reopening held 1 to 256, so the second starts with 257: the reopened
    // stream reads on without repeating or skipping.
    EXPECT_EQ(mic.getBuffer()[0], kBlock + 1);
    mic.closeDev();
}

} // namespace
