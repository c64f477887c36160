// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "capture/micmanager.h"

#include "capture/capturechannel.h"

#include "support/capturefaults.h"
#include "support/capturefile.h"
#include "support/childprocess.h"
#include "support/jumpclock.h"
#include "support/pacedfifo.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr short kBlock = 256;
constexpr int kRing = 4096;
constexpr long kRate = 8000;

using namespace std::chrono_literals;

// Short enough that a stuck call is given up, and a lost device looked for
// again, within a fraction of a second; the program's own values are
// seconds. Still well above what a read takes on a loaded machine under
// the thread sanitizer, so that no call is given up that was not stuck. On
// the jumping clock: a test whose call hangs makes it jump past the stuck
// call's time rather than wait for it (jumpPastStuckCall).
MicManager::Timeouts quickTimeouts()
{
    MicManager::Timeouts quick = MicManager::getDefaultTimeouts();
    quick.firstOpenDeadline = 200ms;
    quick.stuckCall = 150ms;
    quick.reopenInterval = 100ms;
    quick.silence = 200ms;
    quick.closeWait = 100ms;
    quick.now = &jumpclock::now;
    return quick;
}

// Once `hanging` calls hang in the fault seam, and only then, the clock
// jumps past the time that makes a call stuck: no other call is under way
// for as long. Meanwhile it takes blocks as the window does, so that a
// thread waiting for room in the hand-over goes on to the read that hangs.
// False when they did not hang within five seconds.
bool jumpPastStuckCall(MicManager& mic, long hanging)
{
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (capturefaults::getHangingCalls() < hanging) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        mic.readBuffer();
        std::this_thread::sleep_for(1ms);
    }
    jumpclock::jump(quickTimeouts().stuckCall);
    return true;
}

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

// Waits for the capture thread's next block and appends it: true when it
// came within `timeoutMs`. The file plugin is unpaced, so blocks come as
// fast as the ring takes them.
bool nextBlock(MicManager& mic, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!mic.readBuffer()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Takes the first `blocks` blocks, as the faults at read `blocks` expect.
::testing::AssertionResult takeBlocks(MicManager& mic, int blocks)
{
    for (int block = 0; block < blocks; ++block)
        if (!nextBlock(mic))
            return ::testing::AssertionFailure() << "no block " << block;
    return ::testing::AssertionSuccess();
}

// Calls readBuffer() as the window's timer does until `condition` holds.
bool tickUntil(MicManager& mic, const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        mic.readBuffer();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Ticks until the device counts as lost, for at most five seconds.
bool tickUntilLost(MicManager& mic)
{
    return tickUntil(
        mic, [&] { return mic.isDeviceLost(); }, 5000);
}

// With every thread's first read hanging: gives up each thread as its
// read hangs, until the capture stops trying. False when it did not.
bool giveUpEveryThread(MicManager& mic)
{
    for (long hanging = 1; hanging <= MicManager::kMaxGivenUpThreads + 1; ++hanging) {
        if (!jumpPastStuckCall(mic, hanging))
            return false;
        const long opens = capturefaults::getOpenCalls();
        if (!tickUntil(
                mic,
                [&] {
                    // Given up: a fresh thread opens, or, past the most, none does.
                    return hanging > MicManager::kMaxGivenUpThreads
                               ? mic.getCaptureError().find("restart") != std::string::npos
                               : capturefaults::getOpenCalls() > opens;
                },
                5000))
            return false;
    }
    return true;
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
        ASSERT_TRUE(nextBlock(mic)) << "read " << read;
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
        ASSERT_TRUE(nextBlock(mic)) << "read " << read;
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
    EXPECT_FALSE(nextBlock(mic, 200)) << "no block of no frames";
    EXPECT_EQ(mic.getWritePosition(), 0);
    EXPECT_EQ(std::vector<short>(mic.getTotalBuffer(), mic.getTotalBuffer() + kRing),
              std::vector<short>(kRing, 0));
    mic.closeDev();
}

TEST_F(Capture, PopulateTotalBufferAppendsTheWholeBlock)
{
    CaptureFile file(CaptureFile::countingSamples(4 * kBlock));
    MicManager mic(kBlock, kRing, kRate);
    ASSERT_TRUE(nextBlock(mic));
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
    ASSERT_TRUE(nextBlock(mic));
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
    ASSERT_TRUE(nextBlock(mic));
    EXPECT_EQ(mic.getWritePosition(), kBlock);
    EXPECT_EQ(mic.getBuffer()[kBlock - 1], kBlock);
    mic.closeDev();
}

struct BreakCase {
    const char* why;
    const char* faults; // as the seam's scheduleFromText
};

void PrintTo(const BreakCase& c, std::ostream* os)
{
    *os << c.why;
}

class CaptureBreak : public ::testing::TestWithParam<BreakCase>
{
protected:
    void SetUp() override { capturefaults::reset(); }
    void TearDown() override { capturefaults::reset(); }
};

TEST_P(CaptureBreak, RingHoldsUntilRefilledAndNeverRepeatsABlock)
{
    CaptureFile file(CaptureFile::countingSamples(80 * kBlock, 1));
    capturefaults::scheduleFromText(GetParam().faults);
    MicManager mic(kBlock, kRing, kRate);
    // Read 20 is the faulty one; the blocks before it are 0 to 19.
    for (int block = 0; block < 20; ++block) {
        ASSERT_TRUE(nextBlock(mic)) << "block " << block;
        ASSERT_FALSE(mic.hasGapInRing()) << "block " << block;
    }
    ASSERT_TRUE(nextBlock(mic));
    EXPECT_TRUE(mic.hasGapInRing()) << "the first block after the break";
    EXPECT_TRUE(isCounting(inTimeOrder(mic, kRing))) << "a stale block entered the ring";
    // Sixteen blocks after the break the ring holds only sound from after it.
    for (int block = 1; block < kRing / kBlock - 1; ++block) {
        ASSERT_TRUE(nextBlock(mic));
        ASSERT_TRUE(mic.hasGapInRing()) << block << " blocks after the break";
    }
    ASSERT_TRUE(nextBlock(mic));
    EXPECT_FALSE(mic.hasGapInRing());
    EXPECT_TRUE(isCounting(inTimeOrder(mic, kRing)));
    EXPECT_FALSE(mic.isDeviceLost());
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, CaptureBreak,
    ::testing::Values(BreakCase{"overrun", "overrun@20"}, BreakCase{"suspend", "suspend@20"},
                      BreakCase{"overrun after recovery", "overrun@20,overrun@21"}));

TEST_F(Capture, StallIsToldAfterASecondAndBreaksTheRing)
{
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    // Read 20 and the 23 after it find nothing, a poll apart: 10 ms, then
    // 25 ms once without sound, more than half a second in all. Once they
    // do, the clock jumps past the silence (0.2 s here), well short of a
    // stuck call, which the poll under way as it jumps would otherwise be.
    capturefaults::schedule(20, capturefaults::Fault::Stall, 24);
    MicManager::Timeouts quick = quickTimeouts();
    quick.stuckCall = 5 * quick.silence;
    MicManager mic(kBlock, kRing, kRate, quick);
    ASSERT_TRUE(takeBlocks(mic, 20));
    EXPECT_FALSE(mic.isWithoutSound()) << "a moment without a block is no silence";
    ASSERT_TRUE(tickUntil(
        mic, [&] { return capturefaults::getReadCalls() > 21; }, 5000));
    jumpclock::jump(quick.silence);
    ASSERT_TRUE(tickUntil(
        mic, [&] { return mic.isWithoutSound(); }, 5000));
    EXPECT_FALSE(mic.readBuffer());
    EXPECT_TRUE(mic.hasGapInRing()) << "sound from before the silence is joined to what follows";
    EXPECT_FALSE(mic.isDeviceLost());
    ASSERT_TRUE(nextBlock(mic, 10000)) << "the stall is over";
    EXPECT_FALSE(mic.isWithoutSound());
    EXPECT_TRUE(mic.hasGapInRing());
}

// Takes blocks as the window does: on each notice of the capture thread,
// every block waiting.
class NoticeTaker
{
public:
    explicit NoticeTaker(MicManager& mic) : mic(mic)
    {
        mic.setBlockNotifier([this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++notices;
            changed.notify_all();
        });
    }
    ~NoticeTaker() { mic.setBlockNotifier({}); }

    int getNotices()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return notices;
    }

    // Waits for the next notice, then takes what waits: calls `take` with
    // the notice's number after each block. False when no notice came
    // within `timeoutMs`.
    bool takeAtNextNotice(const std::function<void(int notice)>& take, int timeoutMs = 5000)
    {
        int notice = 0;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return notices > taken; }))
                return false;
            taken = notice = notices;
        }
        while (mic.readBuffer())
            take(notice);
        return true;
    }

private:
    MicManager& mic;
    std::mutex mutex;
    std::condition_variable changed;
    int notices = 0;
    int taken = 0;
};

TEST_F(Capture, BlocksThatLeaveARingOfOneValueAsItWasAreToldAFewAtATime)
{
    // A block, a pause while the test starts listening, then two rings of
    // sound, three of zeros and one block of sound, at the real rate. The
    // notices are counted, not matched to blocks: a taker that falls behind
    // on a loaded machine takes several blocks at one notice, although each
    // had its own.
    constexpr int kSoundBlocks = 2 * kRing / kBlock;
    constexpr int kZeroBlocks = 3 * kRing / kBlock;
    constexpr int kBlocks = 1 + kSoundBlocks + kZeroBlocks + 1;
    std::vector<short> samples = CaptureFile::countingSamples((1 + kSoundBlocks) * kBlock, 1);
    samples.resize(samples.size() + kZeroBlocks * kBlock, 0);
    const std::vector<short> last = CaptureFile::countingSamples(kBlock, 1);
    samples.insert(samples.end(), last.begin(), last.end());
    PacedFifo fifo(samples, {{1, 300}});
    MicManager::Timeouts timeouts = MicManager::getDefaultTimeouts();
    timeouts.now = &jumpclock::now;
    MicManager mic(kBlock, kRing, kRate, timeouts);
    NoticeTaker taker(mic);

    int taken = 0;
    bool lastTakenInSound = false;
    while (taken < kBlocks) {
        ASSERT_TRUE(taker.takeAtNextNotice([&](int) {
            const short* block = mic.getBuffer();
            ASSERT_TRUE(std::equal(block, block + kBlock, samples.begin() + long(taken) * kBlock))
                << "block " << taken + 1 << " in order";
            if (++taken == kBlocks)
                lastTakenInSound = !mic.isWithoutSound();
        })) << taken << " blocks taken";
    }
    const int notices = taker.getNotices();
    // The sound blocks and the 16 zero blocks that bring the ring to zeros
    // change what it holds: each has a notice of its own, and so has the
    // sound after the zeros. The 17th zero block and later leave the ring
    // as it was: a notice for a few at a time. The first block may have had
    // one before the test listened.
    const int ownNotices = kSoundBlocks + kRing / kBlock + 1;
    const int quietNotices = (kZeroBlocks - kRing / kBlock) / MicManager::kQuietNoticeBlocks + 1;
    EXPECT_GE(notices, ownNotices) << "a block that changes the ring was told with others";
    EXPECT_LE(notices, 1 + ownNotices + quietNotices) << "quiet blocks told one by one";
    EXPECT_TRUE(lastTakenInSound) << "not left waiting for the notice that the sound stopped";

    // Then nothing comes: that, too, is told, as a second without sound,
    // past at once on the clock (well short of a stuck call's three).
    jumpclock::jump(timeouts.silence);
    ASSERT_TRUE(taker.takeAtNextNotice([](int) {}, 5000));
    EXPECT_TRUE(mic.isWithoutSound());
}

// When read 20 began, for the tests that lose the device there.
std::atomic<std::int64_t> read20At{0};

void noteRead20(long read)
{
    if (read == 20)
        read20At = std::chrono::steady_clock::now().time_since_epoch().count();
}

TEST_F(Capture, LostDeviceOpensAgainBySelfWithAFreshRing)
{
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    // Gone at read 20; the first open after it fails, the second succeeds.
    capturefaults::schedule(20, capturefaults::Fault::DeviceLost, 1);
    capturefaults::setReadHook(&noteRead20);
    const MicManager::Timeouts quick = quickTimeouts();
    MicManager mic(kBlock, kRing, kRate, quick);
    ASSERT_TRUE(takeBlocks(mic, 20));
    const std::vector<short> before = inTimeOrder(mic, kRing);
    ASSERT_TRUE(tickUntilLost(mic));
    EXPECT_EQ(mic.getCaptureError(), "No such device");
    EXPECT_FALSE(mic.isWithoutSound()) << "lost, not silent";
    EXPECT_EQ(inTimeOrder(mic, kRing), before) << "a lost device leaves the ring as it is";

    ASSERT_TRUE(nextBlock(mic, 5000));
    capturefaults::setReadHook(nullptr);
    EXPECT_FALSE(mic.isDeviceLost());
    EXPECT_EQ(mic.getCaptureError(), "");
    const auto opens = capturefaults::getOpenTimes();
    ASSERT_EQ(opens.size(), 3u) << "the first, the failed one, the good one";
    const std::chrono::steady_clock::time_point lostAt{
        std::chrono::steady_clock::duration(read20At.load())};
    // A reopen interval from the loss to the first try, and another after
    // the try that failed.
    EXPECT_GE(opens[1] - lostAt, quick.reopenInterval);
    EXPECT_GE(opens[2] - opens[1], quick.reopenInterval);
    EXPECT_FALSE(mic.hasGapInRing());
    // The file plays again from its start; nothing from before the loss is left.
    EXPECT_EQ(mic.getWritePosition(), kBlock);
    EXPECT_EQ(std::vector<short>(mic.getTotalBuffer(), mic.getTotalBuffer() + kBlock),
              CaptureFile::countingSamples(kBlock, 1));
    EXPECT_EQ(std::vector<short>(mic.getTotalBuffer() + kBlock, mic.getTotalBuffer() + kRing),
              std::vector<short>(kRing - kBlock, 0));
}

TEST_F(Capture, TimeWithoutSoundCountsFromTheLastSoundAcrossAReopen)
{
    // Gone at read 20, found again on the second try, then silent: by then
    // the last sound is two reopen intervals old, past a silence.
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    capturefaults::schedule(20, capturefaults::Fault::DeviceLost, 1);
    capturefaults::schedule(21, capturefaults::Fault::Stall, 100000);
    MicManager::Timeouts quick = quickTimeouts();
    quick.reopenInterval = 150ms;
    MicManager mic(kBlock, kRing, kRate, quick);
    ASSERT_TRUE(takeBlocks(mic, 20));
    ASSERT_TRUE(tickUntilLost(mic));
    ASSERT_TRUE(tickUntil(
        mic, [&] { return !mic.isDeviceLost(); }, 5000));
    EXPECT_TRUE(mic.isWithoutSound()) << "no sound since before the loss";
}

TEST_F(Capture, ReadGivenUpIsToldUntilSoundComes)
{
    // The fresh thread opens the device at once, and finds nothing to read.
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    capturefaults::schedule(20, capturefaults::Fault::Hang);
    capturefaults::schedule(21, capturefaults::Fault::Stall, 100000);
    const MicManager::Timeouts quick = quickTimeouts();
    MicManager mic(kBlock, kRing, kRate, quick);
    ASSERT_TRUE(takeBlocks(mic, 20));
    ASSERT_TRUE(jumpPastStuckCall(mic, 1));
    ASSERT_TRUE(tickUntilLost(mic));
    ASSERT_TRUE(waitUntil([] { return capturefaults::getReadCalls() > 22; }, 2000))
        << "the fresh thread reads";
    // Past a silence with the fresh stream open, the loss is still told.
    const auto until = std::chrono::steady_clock::now() + 2 * quick.silence;
    while (std::chrono::steady_clock::now() < until) {
        EXPECT_FALSE(mic.readBuffer());
        ASSERT_TRUE(mic.isDeviceLost());
        ASSERT_EQ(mic.getCaptureError(), "The capture device does not answer");
        std::this_thread::sleep_for(10ms);
    }
    // Sound again (the fault seam let go): the loss is over.
    capturefaults::reset();
    ASSERT_TRUE(nextBlock(mic));
    EXPECT_FALSE(mic.isDeviceLost());
    EXPECT_EQ(mic.getCaptureError(), "");
}

TEST_F(Capture, ReadThatNeverReturnsIsGivenUpAndAFreshThreadReads)
{
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    capturefaults::schedule(20, capturefaults::Fault::Hang);
    const MicManager::Timeouts quick = quickTimeouts();
    MicManager mic(kBlock, kRing, kRate, quick);
    ASSERT_TRUE(takeBlocks(mic, 20));
    const auto stuckFrom = jumpclock::now();
    EXPECT_FALSE(mic.readBuffer());
    EXPECT_FALSE(mic.isDeviceLost()) << "given up before its time";
    ASSERT_TRUE(jumpPastStuckCall(mic, 1));
    ASSERT_TRUE(tickUntilLost(mic));
    EXPECT_GE(jumpclock::now() - stuckFrom, quick.stuckCall);
    EXPECT_EQ(mic.getCaptureError(), "The capture device does not answer");

    // A fresh thread opens the device again and reads it from its start.
    ASSERT_TRUE(nextBlock(mic));
    EXPECT_FALSE(mic.isDeviceLost());
    EXPECT_EQ(mic.getBuffer()[0], 1);
    EXPECT_EQ(mic.getWritePosition(), kBlock) << "a fresh ring";
    EXPECT_EQ(capturefaults::getHangingCalls(), 1) << "the stuck thread is still stuck";

    // Let go, the stuck thread reads its block and ends with it: the ring
    // goes on with the fresh stream alone.
    capturefaults::release();
    ASSERT_TRUE(waitUntil([] { return capturefaults::getHangingCalls() == 0; }, 2000));
    for (int block = 1; block < 10; ++block)
        ASSERT_TRUE(nextBlock(mic));
    EXPECT_EQ(mic.getWritePosition(), 10 * kBlock);
    EXPECT_EQ(std::vector<short>(mic.getTotalBuffer(), mic.getTotalBuffer() + 10 * kBlock),
              CaptureFile::countingSamples(10 * kBlock, 1));
    EXPECT_FALSE(mic.isDeviceLost());
}

TEST_F(Capture, StuckThreadsAreBoundedThenTheCaptureStopsAndSaysSo)
{
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    // Every thread's first read hangs: read 0 of the first, 1 of the next, ...
    for (long read = 0; read <= MicManager::kMaxGivenUpThreads; ++read)
        capturefaults::schedule(read, capturefaults::Fault::Hang);
    const MicManager::Timeouts quick = quickTimeouts();
    MicManager mic(kBlock, kRing, kRate, quick);
    ASSERT_TRUE(giveUpEveryThread(mic));
    EXPECT_EQ(mic.getCaptureError(),
              "The capture device does not answer; restart the tuner once it does");
    EXPECT_EQ(capturefaults::getHangingCalls(), MicManager::kMaxGivenUpThreads + 1);
    const long opens = capturefaults::getOpenCalls();
    jumpclock::jump(3 * quick.reopenInterval);
    for (int tick = 0; tick < 5; ++tick) {
        EXPECT_FALSE(mic.readBuffer());
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(capturefaults::getOpenCalls(), opens) << "no more tries";
    EXPECT_TRUE(mic.isDeviceLost());
}

TEST_F(Capture, CaptureThatStoppedTriesAgainOnceAStuckCallReturns)
{
    // As the demo's FIFO whose writer stops for longer than all the give-ups
    // take: every thread hangs in its first read, then the writer goes on.
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    for (long read = 0; read <= MicManager::kMaxGivenUpThreads; ++read)
        capturefaults::schedule(read, capturefaults::Fault::Hang);
    MicManager mic(kBlock, kRing, kRate, quickTimeouts());
    const std::string restart = "The capture device does not answer; restart the tuner once it does";
    ASSERT_TRUE(giveUpEveryThread(mic));
    ASSERT_EQ(mic.getCaptureError(), restart);
    capturefaults::release();
    // The stuck calls return: no longer said, and the sound is read again.
    ASSERT_TRUE(tickUntil(
        mic, [&] { return mic.getCaptureError() != restart; }, 5000));
    EXPECT_TRUE(mic.isDeviceLost());
    EXPECT_EQ(mic.getCaptureError(), "The capture device does not answer");
    ASSERT_TRUE(nextBlock(mic));
    EXPECT_FALSE(mic.isDeviceLost());
    EXPECT_EQ(mic.getCaptureError(), "");
}

TEST_F(Capture, StuckCallThatReturnsIsNoLongerCounted)
{
    // More episodes of one stuck read each than may be stuck at once: each
    // returns before the next, so the capture never stops.
    CaptureFile file(CaptureFile::countingSamples(200 * kBlock, 1));
    MicManager mic(kBlock, kRing, kRate, quickTimeouts());
    for (int episode = 0; episode <= MicManager::kMaxGivenUpThreads + 1; ++episode) {
        ASSERT_TRUE(nextBlock(mic)) << "episode " << episode;
        capturefaults::scheduleNext(capturefaults::Fault::Hang);
        ASSERT_TRUE(jumpPastStuckCall(mic, 1)) << "episode " << episode;
        ASSERT_TRUE(tickUntil(
            mic, [&] { return mic.isDeviceLost(); }, 5000))
            << "episode " << episode;
        ASSERT_EQ(mic.getCaptureError(), "The capture device does not answer")
            << "episode " << episode;
        capturefaults::release();
        ASSERT_TRUE(waitUntil([] { return capturefaults::getHangingCalls() == 0; }, 2000));
    }
    ASSERT_TRUE(nextBlock(mic));
    EXPECT_FALSE(mic.isDeviceLost());
    EXPECT_EQ(mic.getCaptureError(), "");
}

// Who counts a thread given up as stuck: the window gives it up (abandon)
// while the thread may end (finish) just before or after; only a thread
// given up and not yet ended counts.
struct RaceCase {
    const char* why;
    const char* order; // a: the window gives up, f: the thread ends
    bool givenUp;      // the window's give-up took
    int stuck;         // threads counted as stuck at the end
};

void PrintTo(const RaceCase& c, std::ostream* os)
{
    *os << c.why;
}

class GiveUpRace : public ::testing::TestWithParam<RaceCase>
{
};

TEST_P(GiveUpRace, CountsOnlyAThreadGivenUpThatHasNotEnded)
{
    const RaceCase c = GetParam();
    auto stuck = std::make_shared<std::atomic<int>>(0);
    CaptureChannel channel(kBlock, kRing, kRate, quickTimeouts(), std::chrono::steady_clock::now(),
                           stuck, std::make_shared<CaptureNotifier>());
    bool givenUp = false;
    for (const char* step = c.order; *step; ++step) {
        if (*step == 'a')
            givenUp = channel.abandon();
        else
            channel.finish();
    }
    EXPECT_EQ(givenUp, c.givenUp);
    EXPECT_EQ(stuck->load(), c.stuck);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, GiveUpRace,
    ::testing::Values(RaceCase{"given up, still stuck", "a", true, 1},
                      RaceCase{"given up, then back", "af", true, 0},
                      // Its call returned just before the window looked.
                      RaceCase{"back just before the give-up", "fa", false, 0},
                      RaceCase{"ended, never given up", "f", false, 0}));

TEST_F(Capture, ThreadWhoseStuckReadReturnsTellsNothing)
{
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    capturefaults::schedule(20, capturefaults::Fault::Hang);
    // The fresh thread finds the device gone and waits a minute before it
    // looks again; the stuck read, let go, fails too. A notice after that
    // could only come from the thread given up.
    capturefaults::schedule(21, capturefaults::Fault::DeviceLost, 0);
    MicManager::Timeouts quick = quickTimeouts();
    quick.reopenInterval = 60s;
    quick.silence = 60s;
    MicManager mic(kBlock, kRing, kRate, quick);
    NoticeTaker taker(mic);
    ASSERT_TRUE(takeBlocks(mic, 20));
    ASSERT_TRUE(tickUntil(
        mic, [&] { return mic.getCaptureError() == "No such device"; }, 5000))
        << "the fresh thread lost the device";
    const int notices = taker.getNotices();
    capturefaults::release();
    ASSERT_TRUE(waitUntil([] { return capturefaults::getHangingCalls() == 0; }, 2000));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(taker.getNotices(), notices) << "a thread given up told of its loss";
    EXPECT_FALSE(mic.readBuffer());
    EXPECT_EQ(mic.getCaptureError(), "No such device");
}

TEST_F(Capture, FirstOpenThatDoesNotAnswerIsWaitedForThenRead)
{
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    capturefaults::hangOpens(true);
    const MicManager::Timeouts quick = quickTimeouts();
    const auto start = std::chrono::steady_clock::now();
    MicManager mic(kBlock, kRing, kRate, quick);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, quick.firstOpenDeadline);
    EXPECT_LT(took, quick.firstOpenDeadline + std::chrono::seconds(2));
    EXPECT_TRUE(mic.isWaitingForDevice());
    EXPECT_FALSE(mic.isDeviceLost());
    EXPECT_FALSE(mic.isWithoutSound()) << "not yet open, so not silent";
    EXPECT_FALSE(mic.readBuffer());

    // An open that hangs is waited for, never given up: no second open.
    std::this_thread::sleep_for(3 * quick.stuckCall);
    EXPECT_FALSE(mic.readBuffer());
    EXPECT_EQ(capturefaults::getOpenCalls(), 1);
    EXPECT_TRUE(mic.isWaitingForDevice());

    capturefaults::release();
    ASSERT_TRUE(nextBlock(mic));
    EXPECT_FALSE(mic.isWaitingForDevice());
    EXPECT_EQ(mic.getBuffer()[0], 1);
}

TEST_F(Capture, ClosingWithAThreadStuckReturnsAtOnce)
{
    CaptureFile file(CaptureFile::countingSamples(60 * kBlock, 1));
    capturefaults::schedule(3, capturefaults::Fault::Hang);
    auto mic = std::make_unique<MicManager>(kBlock, kRing, kRate);
    ASSERT_TRUE(waitUntil([] { return capturefaults::getHangingCalls() == 1; }, 5000));
    const auto start = std::chrono::steady_clock::now();
    mic.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              MicManager::kCloseWait + std::chrono::milliseconds(500));
    // Let go after the instance has gone, the thread ends on its own.
    capturefaults::release();
    ASSERT_TRUE(waitUntil([] { return capturefaults::getHangingCalls() == 0; }, 2000));
}

TEST_F(Capture, ClosingWhileTheThreadWaitsForFramesEndsItAtOnce)
{
    // Two blocks, then a device that stays open and gives nothing: the
    // thread waits on it, a quarter second at a time.
    PacedFifo device(CaptureFile::countingSamples(2 * kBlock, 1));
    auto mic = std::make_unique<MicManager>(kBlock, kRing, kRate);
    ASSERT_TRUE(nextBlock(mic.get()[0]));
    ASSERT_TRUE(nextBlock(mic.get()[0]));
    // Past the first wait after the last block, well inside the second.
    std::this_thread::sleep_for(std::chrono::milliseconds(270));
    const auto start = std::chrono::steady_clock::now();
    mic->closeDev();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100))
        << "the window's request ends the wait on the device";
}

} // namespace
