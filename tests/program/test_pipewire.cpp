// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The real program on PipeWire, the sound server of most Linux desktops:
// ALSA's "default" through PipeWire's plugin, a null sink's monitor as the
// default source, and a tone played into the sink at the real rate.
#include "capture/capturereader.h"

#include "support/capturefile.h"
#include "support/pipewiresession.h"
#include "support/programrun.h"
#include "support/sessionprogram.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace sessionprogram;

using PipeWireProgram = SessionTest<PipeWireSession>;

TEST_F(PipeWireProgram, ReadsTheToneOfTheDefaultSource)
{
    expectReadsTone(runProgram(programEnvironment({{"QUORVELLA_CLOSE_AFTER_MS", "2500"}})), "A",
                    kA4);
}

TEST_F(PipeWireProgram, TunerStoppedForAMomentShowsNoReadingAcrossTheGap)
{
    // The tuner itself descheduled for 0.3 s, as on a busy desktop: PipeWire
    // drops the sound it could not deliver and reports no overrun, so the
    // ring would join a steady tone to itself out of phase and read it
    // several cents off for a third of a second.
    const std::string closeFile = session->getDirectory() + "/close";
    RunningProgram program(programEnvironment({{"QUORVELLA_PROBE_CLOSE_FILE", closeFile}}));
    const auto readings = [&] { return getProbeReadings(program.getErr()); };
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto r = readings();
            return r.size() > 40 && showsTone(r.back(), "A", kA4);
        },
        kFirstReadingMs))
        << program.getOut() << tail(program.getErr());
    constexpr int kStops = 3;
    for (int stop = 0; stop < kStops; ++stop) {
        kill(program.getPid(), SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(program.getPid(), SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    std::ofstream{closeFile};
    const ProgramResult run = program.finish(20);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0);
    // Every reading is of a ring without a seam, the stops' included.
    const auto all = getProbeReadings(run.err);
    std::size_t first = 0;
    while (first < all.size() && !showsTone(all[first], "A", kA4))
        ++first;
    for (std::size_t i = first; i < all.size(); ++i)
        EXPECT_TRUE(showsTone(all[i], "A", kA4))
            << "reading " << i << " of " << all.size() << ": " << all[i].note << " " << all[i].lcd;
}

TEST_F(PipeWireProgram, StreamIsKnownForASoundServers)
{
    // What a stuck call is told as: the sound server, not the capture
    // device, does not answer.
    for (const auto& [name, value] : session->getClientEnvironment())
        setenv(name.c_str(), value.c_str(), 1);
    CaptureReader reader(256, 8000);
    ASSERT_EQ(reader.openDev(), 0);
    EXPECT_TRUE(reader.isServerDevice());
    reader.closeDev();
    EXPECT_FALSE(reader.isServerDevice());
    // The file plugin on a raw file is no server's.
    CaptureFile file(CaptureFile::countingSamples(1024));
    ASSERT_EQ(reader.openDev(), 0);
    EXPECT_FALSE(reader.isServerDevice());
}

struct ClosedCase {
    const char* name;
    std::vector<int> closed;
};

void PrintTo(const ClosedCase& c, std::ostream* os)
{
    *os << c.name;
}

class PipeWireClosedStream : public PipeWireProgram,
                             public ::testing::WithParamInterface<ClosedCase>
{
};

TEST_P(PipeWireClosedStream, ReadsAsUsualAndWritesIntoNothingOfPipeWire)
{
    // A launcher that closes standard output (or "quorvella >&-"): whatever
    // opens next takes the free descriptor, and a line for standard output
    // written into PipeWire's socket or memory would break the capture.
    const std::string closeFile = session->getDirectory() + "/close";
    RunningProgram program(programEnvironment({{"QUORVELLA_PROBE_CLOSE_FILE", closeFile}}),
                           GetParam().closed);
    const auto lastReading = [&] {
        const auto readings = getProbeReadings(program.getErr());
        return readings.empty() ? ProbeReading{} : readings.back();
    };
    EXPECT_TRUE(waitUntil([&] { return showsTone(lastReading(), "A", kA4); }, kFirstReadingMs))
        << tail(program.getErr());
    std::ofstream{closeFile};
    const ProgramResult run = program.finish(20);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << tail(run.err);
    EXPECT_EQ(run.out, "") << "written where standard output was";
    for (const std::string& status : getProbeStatusTexts(run.err))
        EXPECT_EQ(status.find("Capture error"), std::string::npos) << status;
}

INSTANTIATE_TEST_SUITE_P(Streams, PipeWireClosedStream,
                         ::testing::Values(ClosedCase{"output", {STDOUT_FILENO}},
                                           ClosedCase{"input and output",
                                                      {STDIN_FILENO, STDOUT_FILENO}}));

struct StopCase {
    const char* name;
    int signal;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class PipeWireLoss : public PipeWireProgram, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(PipeWireLoss, IsReportedAndReadingResumesWhenPipeWireReturns)
{
    const std::string closeFile = session->getDirectory() + "/close";
    RunningProgram program(programEnvironment({{"QUORVELLA_PROBE_CLOSE_FILE", closeFile}}));
    const auto lastReading = [&] {
        const auto readings = getProbeReadings(program.getErr());
        return readings.empty() ? ProbeReading{} : readings.back();
    };
    ASSERT_TRUE(waitUntil([&] { return showsTone(lastReading(), "A", kA4); }, kFirstReadingMs))
        << program.getOut() << tail(program.getErr());

    session->stopServers(GetParam().signal);
    ASSERT_TRUE(
        waitUntil([&] { return program.getOut().find("Capture error: ") != std::string::npos; },
                  kLossReportedMs))
        << program.getOut() << tail(program.getErr());
    const auto statuses = getProbeStatusTexts(program.getErr());
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().rfind("Capture error: ", 0), 0u) << statuses.back();

    // Idle while the device is gone: trying to reopen it now and then costs
    // little, a loop that spins would use the whole two seconds.
    const double cpuBefore = program.getCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(program.getCpuSeconds() - cpuBefore, 0.4);

    // Back with another tone, so that only fresh sound can show it.
    ASSERT_TRUE(session->startServers()) << session->getFailure();
    ASSERT_TRUE(session->playTone(kE5)) << session->getFailure();
    EXPECT_TRUE(waitUntil([&] { return showsTone(lastReading(), "E", kE5); }, kReadsAgainMs))
        << program.getOut() << tail(program.getErr());

    std::ofstream{closeFile};
    const ProgramResult run = program.finish(20);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(getProbeStatusTexts(run.err).back(), "")
        << "the message goes with the sound's return";
    // One line for the loss, however long the device stayed away.
    const auto line = run.out.find("Capture error: ");
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(run.out.substr(0, line), kBanner);
    EXPECT_EQ(run.out.find('\n', line), run.out.size() - 1) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Stops, PipeWireLoss,
                         ::testing::Values(StopCase{"stopped", SIGTERM},
                                           StopCase{"killed", SIGKILL}));

} // namespace
