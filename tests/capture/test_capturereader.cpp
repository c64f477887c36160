// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The device side of the capture, driven from the test's own thread so that
// every read is counted: ALSA's file plugin plays a counting sequence, and
// the fault seam disturbs chosen reads.
#include "capture/capturereader.h"
#include "capture/inputenddetector.h"

#include "support/capturefaults.h"
#include "support/capturefile.h"
#include "support/pacedfifo.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

namespace {

constexpr int kBlock = 256;
constexpr long kRate = 8000;

using Outcome = CaptureReader::Outcome;

// A clock the test moves by hand, for the thresholds in time.
std::atomic<std::int64_t> handClockNs{0};

CaptureReader::Clock::time_point handClock()
{
    return CaptureReader::Clock::time_point(std::chrono::nanoseconds(handClockNs.load()));
}

void setHandClock(std::chrono::duration<double, std::milli> sinceStart)
{
    // Far from the clock's zero, which the reader might take for "never".
    handClockNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::hours(1) + sinceStart)
            .count();
}

// The next whole block, its first sample checked against the last one
// seen: a block read twice or a block that skips breaks the count.
::testing::AssertionResult nextBlockFollows(CaptureReader& reader, short* last)
{
    for (int call = 0; call < 20; ++call) {
        const Outcome outcome = reader.readBlock();
        if (outcome == Outcome::Lost)
            return ::testing::AssertionFailure() << "lost: " << reader.getError();
        if (outcome != Outcome::Block)
            continue;
        const short* block = reader.getBlock();
        for (int k = 0; k < kBlock; ++k) {
            if (block[k] != nextCount(*last))
                return ::testing::AssertionFailure()
                       << "frame " << k << " is " << block[k] << " after " << *last;
            *last = block[k];
        }
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no block in 20 calls";
}

class Reader : public ::testing::Test
{
protected:
    void SetUp() override { capturefaults::reset(); }
    void TearDown() override { capturefaults::reset(); }

    // Opens and configures, as the capture thread does.
    void open(CaptureReader& reader)
    {
        ASSERT_EQ(reader.openDev(), 0);
        ASSERT_EQ(reader.setDev(int(kRate)), 0);
    }

    // Opens, configures and reads the file's first `blocks` blocks.
    void openAndRead(CaptureReader& reader, int blocks)
    {
        open(reader);
        for (int read = 0; read < blocks; ++read)
            ASSERT_EQ(reader.readBlock(), Outcome::Block);
    }
};

TEST_F(Reader, DeliversTheFileInWholeBlocks)
{
    CaptureFile file(CaptureFile::countingSamples(20 * kBlock));
    CaptureReader reader(kBlock, kRate);
    open(reader);
    short last = -1;
    for (int block = 0; block < 10; ++block) {
        ASSERT_TRUE(nextBlockFollows(reader, &last)) << "block " << block;
        EXPECT_FALSE(reader.isAfterBreak());
    }
    EXPECT_EQ(last, 10 * kBlock - 1);
}

TEST_F(Reader, AsksForFourBlocksOfBuffering)
{
    // The null device grants the buffer asked for: four 256-frame blocks.
    CaptureFile file(CaptureFile::countingSamples(2 * kBlock));
    CaptureReader reader(kBlock, kRate);
    open(reader);
    EXPECT_EQ(capturefaults::getGrantedBufferFrames(), 4ul * kBlock);
}

struct FaultCase {
    const char* why;
    capturefaults::Fault fault;
    Outcome outcome;   // of the call that meets the fault
    long recoverCalls; // calls of snd_pcm_recover it makes
    long resumeCalls;  // calls of snd_pcm_resume it makes
    bool afterBreak;   // the block that follows says so
    int error;         // why the stream was lost, 0 when it was not
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.why;
}

class ReaderFault : public ::testing::TestWithParam<FaultCase>
{
protected:
    void SetUp() override { capturefaults::reset(); }
    void TearDown() override { capturefaults::reset(); }
};

TEST_P(ReaderFault, BlocksAreFreshAndBreaksAreTold)
{
    const FaultCase c = GetParam();
    constexpr long kFaultyRead = 5;
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock));
    CaptureReader reader(kBlock, kRate);
    ASSERT_EQ(reader.openDev(), 0);
    ASSERT_EQ(reader.setDev(int(kRate)), 0);
    for (long read = 0; read < kFaultyRead; ++read)
        ASSERT_EQ(reader.readBlock(), Outcome::Block);
    short last = reader.getBlock()[kBlock - 1];

    capturefaults::schedule(kFaultyRead, c.fault);
    const long prepares = capturefaults::getPrepareCalls();
    const Outcome outcome = reader.readBlock();
    EXPECT_EQ(outcome, c.outcome);
    if (c.fault == capturefaults::Fault::ResumeFails) {
        EXPECT_EQ(capturefaults::getPrepareCalls() - prepares, 1) << "started afresh";
    }
    EXPECT_EQ(capturefaults::getRecoverCalls(), c.recoverCalls);
    EXPECT_EQ(capturefaults::getResumeCalls(), c.resumeCalls);
    EXPECT_EQ(reader.getError(), c.error);
    if (c.error != 0) {
        EXPECT_FALSE(reader.isOpen()) << "a lost stream is closed";
        const long reads = capturefaults::getReadCalls();
        EXPECT_EQ(reader.readBlock(), Outcome::Lost);
        EXPECT_EQ(capturefaults::getReadCalls(), reads) << "no reads after the loss";
        return;
    }
    if (outcome == Outcome::Block) {
        // The file plugin drops nothing on the faults: the count runs on.
        for (int k = 0; k < kBlock; ++k)
            ASSERT_EQ(reader.getBlock()[k], short(last + 1 + k)) << "frame " << k;
        last = reader.getBlock()[kBlock - 1];
        EXPECT_EQ(reader.isAfterBreak(), c.afterBreak);
    } else {
        ASSERT_TRUE(nextBlockFollows(reader, &last));
        EXPECT_EQ(reader.isAfterBreak(), c.afterBreak);
    }
    ASSERT_TRUE(nextBlockFollows(reader, &last));
    EXPECT_FALSE(reader.isAfterBreak()) << "only the first block after a break says so";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReaderFault,
    ::testing::Values(
        // Recovered within the call, and the next read brings a whole block.
        FaultCase{"overrun", capturefaults::Fault::Overrun, Outcome::Block, 1, 0, true, 0},
        // Resumed in place with one try, never through snd_pcm_recover.
        FaultCase{"suspend", capturefaults::Fault::Suspend, Outcome::Block, 0, 1, true, 0},
        // A resume that fails starts the stream afresh (snd_pcm_prepare).
        FaultCase{"resume fails", capturefaults::Fault::ResumeFails, Outcome::Block, 0, 1, true, 0},
        // Half a block, and the other half read straight after it.
        FaultCase{"short read", capturefaults::Fault::ShortRead, Outcome::Block, 0, 0, false, 0},
        FaultCase{"device lost", capturefaults::Fault::DeviceLost, Outcome::Lost, 0, 0, false,
                  -ENODEV},
        FaultCase{"recovery fails", capturefaults::Fault::RecoverFails, Outcome::Lost, 1, 0, false,
                  -ENODEV},
        // A signal interrupts the read: nothing is lost, and it is read again.
        FaultCase{"interrupted", capturefaults::Fault::Interrupted, Outcome::Block, 0, 0, false, 0},
        // Nothing to read just now: the device is not lost.
        FaultCase{"would block", capturefaults::Fault::WouldBlock, Outcome::Dry, 0, 0, false, 0}));

TEST_F(Reader, OverrunsBetweenBlocksNeverLoseTheStream)
{
    // Failures are counted in a row: a block in between starts the count anew.
    CaptureFile file(CaptureFile::countingSamples(200 * kBlock));
    CaptureReader reader(kBlock, kRate);
    open(reader);
    for (long read = 0; read < 120; read += 2)
        capturefaults::schedule(read, capturefaults::Fault::Overrun);
    short last = -1;
    for (int block = 0; block < 60; ++block)
        ASSERT_TRUE(nextBlockFollows(reader, &last)) << "block " << block;
    EXPECT_TRUE(reader.isOpen());
}

TEST_F(Reader, DeadServerWhoseRecoverySucceedsIsALostStream)
{
    // Every read fails with -EPIPE and snd_pcm_recover reports success.
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock));
    CaptureReader reader(kBlock, kRate);
    openAndRead(reader, 5);
    capturefaults::schedule(5, capturefaults::Fault::ServerDied);
    EXPECT_EQ(reader.readBlock(), Outcome::Lost);
    EXPECT_EQ(reader.getError(), -EPIPE);
    EXPECT_EQ(capturefaults::getReadCalls() - 5, CaptureReader::kFailedReadsToLoss)
        << "lost after that many failed reads in a row";
    EXPECT_LT(capturefaults::getRecoverCalls(), CaptureReader::kFailedReadsToLoss);
}

TEST_F(Reader, SuspendThatLastsIsTriedOncePerCallAndNeverWaitedFor)
{
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock));
    CaptureReader reader(kBlock, kRate);
    openAndRead(reader, 5);
    constexpr long kBusyResumes = 5;
    capturefaults::schedule(5, capturefaults::Fault::LongSuspend, kBusyResumes);
    for (long call = 1; call <= kBusyResumes; ++call) {
        EXPECT_EQ(reader.readBlock(), Outcome::Dry);
        EXPECT_EQ(capturefaults::getResumeCalls(), call) << "one resume per call, no more";
    }
    EXPECT_EQ(capturefaults::getReadCalls(), 6) << "no reads while suspended";
    EXPECT_EQ(capturefaults::getRecoverCalls(), 0) << "its resume loop would block";
    EXPECT_EQ(reader.readBlock(), Outcome::Block) << "resumed, and read at once";
    EXPECT_TRUE(reader.isAfterBreak());
}

TEST_F(Reader, SecondWithoutSoundIsABreakAndDropsTheHalfBlock)
{
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock));
    setHandClock(std::chrono::milliseconds(0));
    CaptureReader reader(kBlock, kRate, CaptureReader::kSilenceTimeout, &handClock);
    open(reader);
    ASSERT_EQ(reader.readBlock(), Outcome::Block);
    // Half a block, then nothing for a second.
    capturefaults::schedule(1, capturefaults::Fault::ShortRead);
    capturefaults::schedule(2, capturefaults::Fault::Stall, 2);
    EXPECT_EQ(reader.readBlock(), Outcome::Dry);
    setHandClock(CaptureReader::kSilenceTimeout);
    EXPECT_EQ(reader.readBlock(), Outcome::Dry);
    ASSERT_EQ(reader.readBlock(), Outcome::Block);
    EXPECT_TRUE(reader.isAfterBreak());
    // The half block from before the silence was dropped: the block is the
    // file's next 256 frames after it.
    EXPECT_EQ(reader.getBlock()[0], kBlock + kBlock / 2);
}

TEST_F(Reader, FramesThatFallBehindTheClockAreABreak)
{
    // A pause of 0.4 s, shorter than a silence, after which the device has
    // only two blocks more: 2700 frames of the time passed never came.
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock));
    setHandClock(std::chrono::milliseconds(0));
    CaptureReader reader(kBlock, kRate, CaptureReader::kSilenceTimeout, &handClock);
    open(reader);
    capturefaults::schedule(0, capturefaults::Fault::WouldBlock);
    EXPECT_EQ(reader.readBlock(), Outcome::Dry) << "the stream's own delay is sampled";
    // The unpaced file runs ahead of the clock; reading it dry again a
    // moment later finds no shortfall.
    ASSERT_EQ(reader.readBlock(), Outcome::Block);
    capturefaults::schedule(2, capturefaults::Fault::WouldBlock);
    EXPECT_EQ(reader.readBlock(), Outcome::Dry);
    ASSERT_EQ(reader.readBlock(), Outcome::Block);
    EXPECT_FALSE(reader.isAfterBreak());
    setHandClock(std::chrono::milliseconds(400));
    capturefaults::schedule(4, capturefaults::Fault::WouldBlock);
    EXPECT_EQ(reader.readBlock(), Outcome::Dry);
    ASSERT_EQ(reader.readBlock(), Outcome::Block);
    EXPECT_TRUE(reader.isAfterBreak()) << "0.4 s passed with two blocks delivered";
}

struct ThresholdCase {
    const char* why;
    // Whether the stream is read dry just after its first block, which
    // sets its own delay for the frame clock.
    bool delaySampled;
    // When it is read dry (again), with no frames since the first block,
    // before it is read on.
    double dryAtMs;
    bool afterBreak;
};

void PrintTo(const ThresholdCase& c, std::ostream* os)
{
    *os << c.why;
}

class ReaderThreshold : public ::testing::TestWithParam<ThresholdCase>
{
protected:
    void SetUp() override { capturefaults::reset(); }
    void TearDown() override { capturefaults::reset(); }
};

TEST_P(ReaderThreshold, BreakIsToldFromTheThresholdOn)
{
    // Open at 0 ms; the unpaced file gives the first block at once.
    const ThresholdCase c = GetParam();
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock));
    setHandClock(std::chrono::milliseconds(0));
    CaptureReader reader(kBlock, kRate, CaptureReader::kSilenceTimeout, &handClock);
    ASSERT_EQ(reader.openDev(), 0);
    ASSERT_EQ(reader.setDev(int(kRate)), 0);
    ASSERT_EQ(reader.readBlock(), Outcome::Block);
    long read = 1;
    if (c.delaySampled) {
        capturefaults::schedule(read++, capturefaults::Fault::WouldBlock);
        ASSERT_EQ(reader.readBlock(), Outcome::Dry);
    }
    capturefaults::schedule(read, capturefaults::Fault::WouldBlock);
    setHandClock(std::chrono::duration<double, std::milli>(c.dryAtMs));
    ASSERT_EQ(reader.readBlock(), Outcome::Dry);
    ASSERT_EQ(reader.readBlock(), Outcome::Block);
    EXPECT_EQ(reader.isAfterBreak(), c.afterBreak);
}

// The frames owed grow by 8 a millisecond from the delay sampled at 0 ms:
// kBreakBlocks blocks (512 frames) are owed at 64 ms.
constexpr double kBreakMs = 1000.0 * CaptureReader::kBreakBlocks * kBlock / kRate;
constexpr double kSilenceMs =
    std::chrono::duration<double, std::milli>(CaptureReader::kSilenceTimeout).count();

INSTANTIATE_TEST_SUITE_P(
    Thresholds, ReaderThreshold,
    ::testing::Values(
        // A frame short of the break.
        ThresholdCase{"just under the clock's break", true, kBreakMs - 0.125, false},
        ThresholdCase{"the clock's break", true, kBreakMs, true},
        // Unsampled, the clock takes the first dry read for the delay: only
        // the silence is a break.
        ThresholdCase{"just under a silence", false, kSilenceMs - 0.001, false},
        ThresholdCase{"a silence", false, kSilenceMs, true}));

// Waiting for frames: the paced device delivers a block every 32 ms and
// never blocks, as a sound server's plugin; its poll descriptor is its FIFO.

using Wake = CaptureReader::Wake;
using Ms = std::chrono::milliseconds;
constexpr Ms kPause{10};

Ms since(CaptureReader::Clock::time_point start)
{
    return std::chrono::duration_cast<Ms>(CaptureReader::Clock::now() - start);
}

// Reads and waits as the capture thread does for `duration`: the waits
// made and the blocks read.
struct Loop {
    int waits = 0;
    int blocks = 0;
};

Loop readAndWait(CaptureReader& reader, Ms duration)
{
    Loop loop;
    const auto start = CaptureReader::Clock::now();
    while (since(start) < duration) {
        const Outcome outcome = reader.readBlock();
        if (outcome == Outcome::Lost)
            break;
        if (outcome == Outcome::Block) {
            ++loop.blocks;
            continue;
        }
        reader.waitForFrames(-1, kPause);
        ++loop.waits;
    }
    return loop;
}

struct WaitCase {
    const char* why;
    bool descriptorsHidden;
    // Waits a block, at most and at least, over 25 blocks of sound.
    double mostWaitsPerBlock;
    double leastWaitsPerBlock;
};

void PrintTo(const WaitCase& c, std::ostream* os)
{
    *os << c.why;
}

class ReaderWait : public ::testing::TestWithParam<WaitCase>
{
protected:
    void SetUp() override { capturefaults::reset(); }
    void TearDown() override { capturefaults::reset(); }
};

TEST_P(ReaderWait, WakesForSoundOrPausesWithoutDescriptors)
{
    const WaitCase c = GetParam();
    PacedFifo device(CaptureFile::countingSamples(40 * kBlock));
    capturefaults::hidePollDescriptors(c.descriptorsHidden);
    CaptureReader reader(kBlock, kRate);
    ASSERT_EQ(reader.openDev(), 0);
    ASSERT_EQ(reader.setDev(int(kRate)), 0);
    EXPECT_EQ(reader.isWaitingOnDevice(), !c.descriptorsHidden);
    // Past the first block, which comes when the writer finds its reader.
    ASSERT_GT(readAndWait(reader, Ms(200)).blocks, 0);
    const long revents = capturefaults::getPollReventsCalls();
    const Loop loop = readAndWait(reader, Ms(25 * 32));
    // The device is paced: 25 blocks, give or take one at each end.
    EXPECT_GE(loop.blocks, 23);
    EXPECT_LE(loop.blocks, 27);
    EXPECT_LE(loop.waits, c.mostWaitsPerBlock * loop.blocks);
    EXPECT_GE(loop.waits, c.leastWaitsPerBlock * loop.blocks);
    if (c.descriptorsHidden) {
        EXPECT_EQ(capturefaults::getPollReventsCalls(), revents) << "no device to poll";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ReaderWait,
    ::testing::Values(
        // A block wakes the reader; the paced device hands over whole
        // blocks, so one wait a block, two when a wake falls between them.
        WaitCase{"poll descriptors", false, 2.0, 0.5},
        // A 10 ms pause between looks: about three a 32 ms block.
        WaitCase{"no poll descriptors", true, 4.0, 2.0}));

TEST_F(Reader, AsksForPeriodsOfABlockAndIsWokenAtAPeriod)
{
    // A sound server's plugin sets the server's cycle from the period and
    // avail_min: a whole block of each, in the same four blocks of buffer,
    // so that the tuner never makes the server run more often than a block
    // needs.
    PacedFifo device(CaptureFile::countingSamples(4 * kBlock));
    CaptureReader reader(kBlock, kRate);
    open(reader);
    EXPECT_EQ(capturefaults::getGrantedPeriodFrames(), unsigned(kBlock));
    EXPECT_EQ(capturefaults::getAvailMin(), unsigned(kBlock));
    EXPECT_EQ(reader.getWakeFrames(), kBlock);
    EXPECT_EQ(capturefaults::getGrantedBufferFrames(), 4ul * kBlock);
}

TEST_F(Reader, WaitWithoutFramesEndsForItsOwnChecksOrWhenAsked)
{
    // Two blocks, then the writer holds the FIFO open and writes nothing.
    PacedFifo device(CaptureFile::countingSamples(2 * kBlock));
    CaptureReader reader(kBlock, kRate);
    open(reader);
    ASSERT_TRUE(device.waitUntilWritten(5));
    while (reader.readBlock() != Outcome::Dry) {
    }
    auto start = CaptureReader::Clock::now();
    EXPECT_EQ(reader.waitForFrames(-1, kPause), Wake::Timeout);
    EXPECT_GE(since(start), CaptureReader::kLongestWait - Ms(5)) << "not a pause";
    EXPECT_LT(since(start), CaptureReader::kLongestWait + Ms(200));

    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(wake, 0);
    std::thread asker([wake] {
        std::this_thread::sleep_for(Ms(50));
        const std::uint64_t one = 1;
        EXPECT_EQ(write(wake, &one, sizeof one), ssize_t(sizeof one));
    });
    start = CaptureReader::Clock::now();
    EXPECT_EQ(reader.waitForFrames(wake, kPause), Wake::Asked);
    EXPECT_LT(since(start), Ms(150)) << "the wake descriptor ends the wait at once";
    asker.join();
    start = CaptureReader::Clock::now();
    EXPECT_EQ(reader.waitForFrames(wake, kPause), Wake::Asked) << "it stays readable";
    EXPECT_LT(since(start), Ms(20));
    close(wake);
}

struct PastCase {
    const char* why;
    bool open;
    bool descriptorsHidden;
    Ms pause;
};

void PrintTo(const PastCase& c, std::ostream* os)
{
    *os << c.why;
}

class ReaderPastWait : public Reader, public ::testing::WithParamInterface<PastCase>
{
};

TEST_P(ReaderPastWait, WaitWhoseTimeHasPassedReturnsAtOnce)
{
    // A wait whose end is already past asks poll() for no time at all: a
    // negative timeout would have it wait for ever. A wake descriptor that
    // stirs after two seconds keeps a failure from hanging the test.
    const PastCase c = GetParam();
    CaptureFile file(CaptureFile::countingSamples(4 * kBlock));
    capturefaults::hidePollDescriptors(c.descriptorsHidden);
    CaptureReader reader(kBlock, kRate);
    if (c.open)
        open(reader);
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(wake, 0);
    std::promise<void> returned;
    std::thread safety([wake, done = returned.get_future()] {
        if (done.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
            return;
        const std::uint64_t one = 1;
        EXPECT_EQ(write(wake, &one, sizeof one), ssize_t(sizeof one));
    });
    const auto start = CaptureReader::Clock::now();
    EXPECT_EQ(reader.waitForFrames(wake, c.pause), Wake::Timeout);
    EXPECT_LT(since(start), Ms(500));
    returned.set_value();
    safety.join();
    close(wake);
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, ReaderPastWait,
    ::testing::Values(PastCase{"closed, no pause", false, false, Ms(0)},
                      PastCase{"closed, a pause before now", false, false, Ms(-5)},
                      PastCase{"no descriptors, a pause before now", true, true, Ms(-5)}));

TEST(ReaderRest, AfterAStirItSleepsForTheRestOrLongerEachTimeNothingCame)
{
    // A wake level of 128 frames passed in: 16 ms of sound at 8 kHz.
    using std::chrono::microseconds;
    const struct {
        long waiting;
        int idleStirs;
        microseconds rest;
    } cases[] = {
        // Frames wait: the time the rest takes, however idle it was before.
        {64, 0, microseconds(8000)},
        {127, 0, microseconds(125)},
        {64, 5, microseconds(8000)},
        // Nothing at all: the time of those 128 frames twice, then twice as
        // long each time, up to the longest wait, however long it goes on.
        {0, 0, microseconds(16000)},
        {0, 1, microseconds(16000)},
        {0, 2, microseconds(32000)},
        {0, 3, microseconds(64000)},
        {0, 4, microseconds(128000)},
        {0, 5, CaptureReader::kLongestWait},
        // Past the bits of a shift, too.
        {0, 65, CaptureReader::kLongestWait},
        {0, 100, CaptureReader::kLongestWait},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::chrono::duration_cast<microseconds>(
                      CaptureReader::getRestAfterStir(c.waiting, c.idleStirs, kBlock / 2, kRate)),
                  c.rest)
            << c.waiting << " frames waiting after " << c.idleStirs << " idle sleeps";
}

TEST_F(Reader, DescriptorThatStaysReadyWithNothingToReadIsPausedOn)
{
    // The file plugin's null device is always ready; reads that find
    // nothing there must not turn the waits into a spin.
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock));
    CaptureReader reader(kBlock, kRate);
    openAndRead(reader, 2);
    ASSERT_TRUE(reader.isWaitingOnDevice());
    constexpr int kDryReads = 12;
    capturefaults::schedule(2, capturefaults::Fault::Stall, kDryReads);
    const auto start = CaptureReader::Clock::now();
    int waits = 0;
    while (reader.readBlock() == Outcome::Dry) {
        reader.waitForFrames(-1, kPause);
        ++waits;
    }
    EXPECT_EQ(waits, kDryReads);
    // The first wait finds the descriptor ready; every later one pauses.
    EXPECT_GE(since(start), (kDryReads - 1) * kPause - Ms(5));
}

// The end of the input: ALSA's file plugin, past the end of its file, gives
// the last block it read again and again, at once.

struct EndCase {
    const char* why;
    std::vector<short> samples;
    // The hand clock moves on by each block's time as it comes, as for a
    // device on the clock; else it stands still, as the file comes at once.
    bool onTheClock;
    // Fresh blocks that come before the end is seen; -1: no end in kEndCalls
    // reads.
    int blocksBeforeEnd;
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.why;
}

class ReaderEnd : public Reader, public ::testing::WithParamInterface<EndCase>
{
};

// Past ten seconds of frames, the most that may run ahead of the clock.
constexpr int kEndCalls = 400;
// The block that first runs more than that ahead, at once, counted from 0.
constexpr int kFarAheadBlock =
    int(std::chrono::duration_cast<std::chrono::seconds>(InputEndDetector::kMostAhead).count() *
        kRate / kBlock);

// A block's worth of 0 to 255, again and again: a tone of a block's period.
std::vector<short> repeatedBlock(int blocks)
{
    std::vector<short> samples;
    for (int b = 0; b < blocks; ++b) {
        const std::vector<short> one = CaptureFile::countingSamples(kBlock);
        samples.insert(samples.end(), one.begin(), one.end());
    }
    return samples;
}

TEST_P(ReaderEnd, IsNoSoundAndNoFreshSoundIsTakenForIt)
{
    const EndCase c = GetParam();
    CaptureFile file(c.samples);
    setHandClock(std::chrono::milliseconds(0));
    CaptureReader reader(kBlock, kRate, CaptureReader::kSilenceTimeout, &handClock);
    open(reader);
    int blocks = 0;
    for (int call = 0; call < kEndCalls && !reader.isInputEnded(); ++call) {
        if (reader.readBlock() == Outcome::Block)
            ++blocks;
        if (c.onTheClock)
            setHandClock(std::chrono::duration<double, std::milli>(1000.0 * blocks * kBlock / kRate));
    }
    if (c.blocksBeforeEnd < 0) {
        EXPECT_FALSE(reader.isInputEnded());
        EXPECT_EQ(blocks, kEndCalls);
        return;
    }
    ASSERT_TRUE(reader.isInputEnded());
    EXPECT_EQ(blocks, c.blocksBeforeEnd);
    // Past the end, nothing comes, and the reader is not woken for it.
    EXPECT_EQ(reader.readBlock(), Outcome::Dry);
    const long reads = capturefaults::getReadCalls();
    setHandClock(std::chrono::seconds(10));
    EXPECT_EQ(reader.readBlock(), Outcome::Dry);
    EXPECT_TRUE(reader.isInputEnded());
    EXPECT_LE(capturefaults::getReadCalls() - reads, kRate / kBlock + 2)
        << "a second's frames at most a call";
    const auto start = CaptureReader::Clock::now();
    EXPECT_EQ(reader.waitForFrames(-1, kPause), Wake::Timeout);
    EXPECT_GE(since(start), kPause - Ms(2)) << "the wait does not spin";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ReaderEnd,
    ::testing::Values(
        // Twenty blocks, then the twentieth seven times more before the
        // eighth repeat shows the end.
        EndCase{"the file's end", CaptureFile::countingSamples(20 * kBlock), false,
                20 + InputEndDetector::kRepeatsToEnd - 1},
        EndCase{"a file that ends between blocks", CaptureFile::countingSamples(20 * kBlock + 100),
                false, 21 + InputEndDetector::kRepeatsToEnd - 1},
        // Fresh frames, ten seconds' worth and more at once: the 313th block
        // is past ten seconds ahead of the clock.
        EndCase{"far ahead of the clock", CaptureFile::countingSamples(kEndCalls * kBlock), false,
                kFarAheadBlock},
        // On the clock, the same frames are sound, a repeated block too.
        EndCase{"on the clock", CaptureFile::countingSamples(kEndCalls * kBlock), true, -1},
        EndCase{"a tone of a block's period on the clock", repeatedBlock(kEndCalls), true, -1},
        // Digital silence repeated is not the end until it runs far ahead.
        EndCase{"silence", std::vector<short>(20 * kBlock, 0), false, kFarAheadBlock}));

TEST_F(Reader, EndOfTheInputIsOverOnceTheStreamFallsDry)
{
    CaptureFile file(CaptureFile::countingSamples(20 * kBlock));
    setHandClock(std::chrono::milliseconds(0));
    CaptureReader reader(kBlock, kRate, CaptureReader::kSilenceTimeout, &handClock);
    open(reader);
    while (!reader.isInputEnded())
        ASSERT_NE(reader.readBlock(), Outcome::Lost);
    // A device that keeps the clock falls dry: it is sound again, after a break.
    capturefaults::scheduleNext(capturefaults::Fault::WouldBlock);
    EXPECT_EQ(reader.readBlock(), Outcome::Dry);
    EXPECT_FALSE(reader.isInputEnded());
    ASSERT_EQ(reader.readBlock(), Outcome::Block);
    EXPECT_TRUE(reader.isAfterBreak());
}

TEST_F(Reader, OpenWithoutDefaultFails)
{
    CaptureFile file = CaptureFile::withoutDefault();
    CaptureReader reader(kBlock, kRate);
    EXPECT_EQ(reader.openDev(), -ENOENT);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(reader.readBlock(), Outcome::Lost);
}

} // namespace
