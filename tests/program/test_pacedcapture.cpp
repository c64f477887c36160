// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The real program on a paced capture device that stalls: a FIFO fed at the
// real rate behind an ALSA plugin that, like a sound server's, never blocks
// a non-blocking read. The probe watches the event loop with a 5 ms timer.
#include "support/capturefile.h"
#include "support/pacedfifo.h"
#include "support/programrun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kBlock = 256;
constexpr std::size_t kRingBlocks = 16;

// Block b (from 1) holds 16 b throughout, so the waveform's first value
// names the block a refresh showed.
std::vector<short> numberedBlocks(std::size_t count)
{
    std::vector<short> samples;
    for (std::size_t b = 1; b <= count; ++b)
        samples.insert(samples.end(), kBlock, short(16 * b));
    return samples;
}

// Runs the program on `fifo` with the probe printing, plus `extra`, until
// the writer is done and the last block has been shown.
ProgramResult runOnFifo(PacedFifo& fifo, std::map<std::string, std::string> extra = {})
{
    const std::string closeFile = fifo.getConfigPath() + ".close";
    extra["QUORVELLA_PROBE_CLOSE_FILE"] = closeFile;
    RunningProgram program(printingProbeEnvironment(extra));
    EXPECT_TRUE(fifo.waitUntilWritten()) << "the program never read the FIFO";
    // Time for the last block to be read and shown, then the window closes.
    usleep(500000);
    std::ofstream{closeFile};
    return program.finish();
}

// One refresh per block, none twice and none dropped, except the 15 blocks
// after block `breakAfter`: they share the ring with sound from before the
// break and are held.
void expectEveryBlockOnceButTheHeld(const std::vector<ProbeReading>& readings, std::size_t blocks,
                                    std::size_t breakAfter)
{
    ASSERT_EQ(readings.size(), blocks - (kRingBlocks - 1));
    EXPECT_EQ(readings.front().wave, 1.0);
    EXPECT_EQ(readings.back().wave, double(blocks));
    for (std::size_t i = 1; i < readings.size(); ++i) {
        const double step = readings[i].wave - readings[i - 1].wave;
        const bool afterBreak = readings[i - 1].wave == double(breakAfter);
        EXPECT_EQ(step, afterBreak ? double(kRingBlocks) : 1.0) << "at block " << readings[i].wave;
    }
}

struct PauseCase {
    const char* why;
    std::size_t blocks;
    std::size_t pauseAfter;
    int pauseMs;
    // What the status bar says through it, in order.
    std::vector<std::string> statusTexts;
};

void PrintTo(const PauseCase& c, std::ostream* os)
{
    *os << c.why;
}

class PacedPause : public ::testing::TestWithParam<PauseCase>
{
};

TEST_P(PacedPause, WindowStaysLiveAndEveryBlockIsShownOnceButTheHeld)
{
    const PauseCase& c = GetParam();
    PacedFifo fifo(numberedBlocks(c.blocks), {{c.pauseAfter, c.pauseMs}});
    const ProgramResult run = runOnFifo(fifo, {{"QUORVELLA_PROBE_GAPS", "500"}});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    // "It did not freeze": a held event loop would show a gap of seconds.
    EXPECT_EQ(run.err.find("probe gap "), std::string::npos) << run.err;
    EXPECT_EQ(getProbeStatusTexts(run.err), c.statusTexts);
    expectEveryBlockOnceButTheHeld(getProbeReadings(run.err), c.blocks, c.pauseAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, PacedPause,
    ::testing::Values(
        PauseCase{"stall of seconds", 120, 40, 3000, {"No sound from the capture device", ""}},
        // As when a sound server is descheduled: no overrun, too short to
        // be a silence, yet 0.3 s of sound is missing and the ring would
        // join the two sides.
        PauseCase{"short pause that no one reports", 80, 40, 300, {}}));

TEST(PacedCapture, BurstAfterAPauseIsHeldUntilTheStreamIsBackOnTime)
{
    // A 0.6 s pause whose sound then comes all at once, faster than the
    // real rate, as from a sound server resumed after a stop: the pause is
    // a break, and so is the burst. The displays hold until the ring holds
    // only sound that came on time, after the burst.
    constexpr std::size_t kBlocks = 110;
    constexpr std::size_t kPauseAfter = 40;
    constexpr int kPauseMs = 600;
    // The blocks of the burst: written every 32 / kCatchUpSpeed ms, they
    // catch up 24 ms a block with the time of the pause.
    constexpr std::size_t kBurstBlocks = kPauseMs / (32 - 32 / kCatchUpSpeed);
    FeedStall burst{kPauseAfter, kPauseMs};
    burst.catchesUp = true;
    PacedFifo fifo(numberedBlocks(kBlocks), {burst});
    const ProgramResult run = runOnFifo(fifo);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto readings = getProbeReadings(run.err);
    ASSERT_FALSE(readings.empty());
    std::vector<std::pair<double, double>> jumps;
    for (std::size_t i = 1; i < readings.size(); ++i)
        if (readings[i].wave - readings[i - 1].wave != 1.0)
            jumps.emplace_back(readings[i - 1].wave, readings[i].wave);
    std::string held;
    for (const auto& jump : jumps)
        held += " " + std::to_string(int(jump.first)) + "->" + std::to_string(int(jump.second));
    ASSERT_EQ(jumps.size(), 1u) << "one hold, not" << held;
    EXPECT_EQ(jumps[0].first, double(kPauseAfter));
    // The burst is found each time it is two blocks ahead of the clock, so
    // its last two blocks may pass unseen; the ring is whole once 16 blocks
    // came after the burst.
    EXPECT_GE(jumps[0].second, double(kPauseAfter + kBurstBlocks + kRingBlocks - 2));
    EXPECT_EQ(readings.back().wave, double(kBlocks));
}

TEST(PacedCapture, DemoFifoWhoseWriterStallsKeepsTheWindowLiveAndSaysWhy)
{
    // ALSA's file plugin reads the FIFO with a blocking read whatever the
    // mode: the capture thread waits there, the window does not. Five
    // seconds are needed: the read is given up after three, and a fresh
    // thread opens the FIFO and waits in its read for the other two. The
    // status bar tells the silence, then the call given up, until sound
    // comes, and is never blank between.
    constexpr std::size_t kBlocks = 50;
    constexpr std::size_t kStallAfter = 20;
    PacedFifo fifo(numberedBlocks(kBlocks), {{kStallAfter, 5000}}, PacedFifo::Reader::FilePlugin);
    const ProgramResult run = runOnFifo(fifo, {{"QUORVELLA_PROBE_GAPS", "500"}});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("probe gap "), std::string::npos) << run.err;
    EXPECT_EQ(getProbeStatusTexts(run.err),
              (std::vector<std::string>{"No sound from the capture device",
                                        "Capture error: The capture device does not answer", ""}));
    const auto readings = getProbeReadings(run.err);
    ASSERT_FALSE(readings.empty());
    EXPECT_EQ(readings.back().wave, double(kBlocks)) << "read on to the last block";
}

TEST(PacedCapture, DemoWhoseWriterExitsIsNoSoundAndLeavesTheThreadIdle)
{
    // ALSA's file plugin, once the FIFO's writer has gone, gives the last
    // block it read again and again, as fast as it is read: a note nobody
    // plays, and a capture thread that never rests.
    PacedFifo fifo(CaptureFile::sineSamples(40 * kBlock, 440.0, 8000), {},
                   PacedFifo::Reader::FilePlugin, PacedFifo::End::Close);
    const std::string closeFile = fifo.getConfigPath() + ".close";
    RunningProgram program(printingProbeEnvironment({{"QUORVELLA_PROBE_CLOSE_FILE", closeFile}}));
    ASSERT_TRUE(fifo.waitUntilWritten()) << "the program never read the FIFO";
    usleep(300000);
    const double cpuBefore = program.getCpuSeconds();
    usleep(1000000);
    const double cpuUsed = program.getCpuSeconds() - cpuBefore;
    std::ofstream{closeFile};
    const ProgramResult run = program.finish();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(getProbeStatusTexts(run.err),
              std::vector<std::string>{"No sound from the capture device"});
    EXPECT_NE(run.err.find("probe status-reading lcd=0.000000 note=\n"), std::string::npos)
        << "the reading is cleared";
    // A thread reading the stale block as fast as it comes takes a core.
    EXPECT_LT(cpuUsed, 0.2) << "the capture thread spins";
}

} // namespace
