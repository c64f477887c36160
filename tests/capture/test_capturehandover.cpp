// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The two small pieces between the device and the ring: the lock-free
// hand-over of whole blocks, and the clock that finds unreported breaks.
#include "capture/blockhandover.h"
#include "capture/frameclock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr int kBlock = 256;

TEST(BlockHandover, HoldsUpToItsCapacityOldestFirst)
{
    BlockHandover handover(4, 3);
    std::vector<short> block(4);
    std::vector<short> out(4);
    BlockHandover::BlockInfo info;
    EXPECT_FALSE(handover.pop(out.data(), &info)) << "nothing yet";
    for (short b = 0; b < 3; ++b) {
        block.assign(4, b);
        ASSERT_TRUE(handover.push(block.data(), {std::uint32_t(b + 1), b == 1}));
    }
    block.assign(4, 9);
    EXPECT_FALSE(handover.push(block.data(), {9, false})) << "full: the fourth waits";
    EXPECT_EQ(handover.getWaiting(), 3);
    for (short b = 0; b < 3; ++b) {
        ASSERT_TRUE(handover.pop(out.data(), &info));
        EXPECT_EQ(out, std::vector<short>(4, b));
        EXPECT_EQ(info.stream, std::uint32_t(b + 1));
        EXPECT_EQ(info.afterBreak, b == 1);
    }
    EXPECT_FALSE(handover.pop(out.data(), &info));
    // Round the slots again, past the end of the storage.
    ASSERT_TRUE(handover.push(block.data(), {4, false}));
    handover.clear();
    EXPECT_EQ(handover.getWaiting(), 0);
    EXPECT_FALSE(handover.pop(out.data(), &info)) << "cleared";
}

TEST(BlockHandover, CountingSequenceCrossesThreadsWhole)
{
    // The producer writes 0, 1, 2, ... in blocks as fast as there is room;
    // the consumer must see every sample once, in order.
    constexpr int kBlocks = 20000;
    BlockHandover handover(kBlock, 8);
    std::thread producer([&] {
        std::vector<short> block(kBlock);
        short next = 0;
        for (int b = 0; b < kBlocks; ++b) {
            for (short& sample : block)
                sample = next++;
            while (!handover.push(block.data(), {1, false}))
                std::this_thread::yield();
        }
    });
    std::vector<short> out(kBlock);
    short expected = 0;
    int mismatches = 0;
    for (int b = 0; b < kBlocks;) {
        if (!handover.pop(out.data(), nullptr)) {
            std::this_thread::yield();
            continue;
        }
        for (short sample : out)
            mismatches += sample != expected++;
        ++b;
    }
    producer.join();
    EXPECT_EQ(mismatches, 0);
}

using Clock = FrameClock::Clock;
constexpr long kRate = 8000;

// Milliseconds after an arbitrary start.
Clock::time_point at(double ms)
{
    return Clock::time_point() + std::chrono::hours(1) +
           std::chrono::duration_cast<Clock::duration>(
               std::chrono::duration<double, std::milli>(ms));
}

struct Delivery {
    double atMs;  // when the stream was read dry
    long frames;  // frames delivered since the previous entry
    bool isBreak; // what the clock says
};

struct ClockCase {
    const char* why;
    std::vector<Delivery> deliveries;
};

void PrintTo(const ClockCase& c, std::ostream* os)
{
    *os << c.why;
}

class FrameClockCase : public ::testing::TestWithParam<ClockCase>
{
};

TEST_P(FrameClockCase, BreaksAreFoundByTheShortfall)
{
    FrameClock clock(kRate, 2 * kBlock);
    clock.restart(at(0));
    int entry = 0;
    for (const Delivery& d : GetParam().deliveries) {
        clock.addFrames(d.frames);
        EXPECT_EQ(clock.isBreakWhenDry(at(d.atMs)), d.isBreak) << "entry " << entry;
        ++entry;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FrameClockCase,
    ::testing::Values(
        // 256 frames every 32 ms: no lag at all.
        ClockCase{"steady",
                  {{32, 256, false}, {64, 256, false}, {96, 256, false}, {128, 256, false}}},
        // A stream 100 ms late from its start keeps that delay: no break.
        ClockCase{"constant delay", {{100, 0, false}, {132, 256, false}, {164, 256, false}}},
        // Frames arrive in bursts of three blocks: at most 96 ms behind, and
        // the shortfall stays under two blocks (64 ms) above its least.
        ClockCase{"bursts",
                  {{96, 768, false},
                   {150, 0, false},
                   {192, 768, false},
                   {250, 0, false},
                   {288, 768, false}}},
        // 0.3 s descheduled, the frames of it gone: 2400 frames short.
        ClockCase{"unreported gap",
                  {{32, 256, false},
                   {64, 256, false},
                   {396, 256, true},
                   // counted afresh from the break
                   {428, 256, false},
                   {460, 256, false}}},
        // Two blocks short exactly is a break; a frame less is not.
        ClockCase{"just two blocks", {{32, 256, false}, {128, 256, true}}},
        ClockCase{"just under", {{32, 256, false}, {127.875, 256, false}}},
        // Frames two blocks or more ahead of the time are a burst, found
        // again at each read while it lasts: a file that delivers faster
        // than time, a server delivering what it queued while stopped.
        ClockCase{"unpaced", {{1, 2560, false}, {2, 2560, true}, {3, 2560, true}}},
        ClockCase{"just two blocks early", {{32, 256, false}, {40, 576, true}}},
        ClockCase{"just under early", {{32, 256, false}, {40, 575, false}}},
        // Four times the real rate, read every 10 ms: a little ahead at
        // each read, two blocks ahead by the third.
        ClockCase{"steady burst",
                  {{32, 256, false}, {42, 320, false}, {52, 320, false}, {62, 320, true}}},
        // A new baseline window (8 s) that begins at a late read, 400 frames
        // behind: the delay stays the least of both windows, 0, so 900
        // frames behind is a break, and 200 ahead is no burst against the
        // delay as the window began.
        ClockCase{"late read as a window begins, then a shortfall",
                  {{32, 256, false}, {8032, 63600, false}, {8100, 44, true}}},
        ClockCase{"late read as a window begins, then a little ahead",
                  {{32, 256, false}, {8032, 63600, false}, {8100, 1144, false}}},
        // After a break the count starts at its moment: the burst that
        // follows a pause is found at its first read.
        ClockCase{"burst after a gap",
                  {{32, 256, false},
                   {300, 0, true},
                   {310, 2048, true},
                   {320, 2048, true},
                   {330, 600, true},
                   {362, 256, false},
                   {394, 256, false}}}));

TEST(FrameClock, SlowDeviceClockIsNoBreak)
{
    // A device 0.1 % slower than the monotonic clock falls 8 frames a second
    // behind: two blocks in 64 s. The least lag is taken afresh every
    // window, so a slow drift never adds up to a break.
    FrameClock clock(kRate, 2 * kBlock);
    clock.restart(at(0));
    int breaks = 0;
    for (int block = 1; block <= 4000; ++block) {
        clock.addFrames(256);
        breaks += clock.isBreakWhenDry(at(block * 32.0 * 1.001));
    }
    EXPECT_EQ(breaks, 0) << "over 128 s";
}

} // namespace
