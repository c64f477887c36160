// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The real program on PipeWire, the sound server of most Linux desktops:
// ALSA's "default" through PipeWire's plugin, a null sink's monitor as the
// default source, and a tone played into the sink at the real rate.
#include "support/pipewiresession.h"
#include "support/programrun.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <memory>
#include <thread>

namespace {

const std::string kBanner = "Welcome to Quorvella.\nYour screen resolution is 800x600. "
                            "Parsing at center of the screen0\n";

// The tones of the tests and how near the green display must come: the
// strongest bin refined to a fraction of a bin reads a clean sine to well
// within a hundredth of a hertz, PipeWire's resampling on the way included.
constexpr double kA4 = 440.0;
constexpr double kE5 = 659.255;
constexpr double kToleranceHz = 0.5;
// A note spans about 6 % of its frequency; a seam costs less than 1 %.
constexpr double kSeamToleranceHz = 5.0;

// Bounds for the waits on the program, generous for a sanitized build on a
// busy machine. The ring is full half a second after the first read.
constexpr int kFirstReadingMs = 15000;
constexpr int kLossReportedMs = 15000;
constexpr int kReadsAgainMs = 20000;

// The end of a long output, for failure messages.
std::string tail(const std::string& text, std::size_t lines = 12)
{
    std::size_t at = text.size();
    for (std::size_t n = 0; n <= lines && at != std::string::npos && at > 0; ++n)
        at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

bool showsTone(const ProbeReading& reading, const char* note, double frequency,
               double toleranceHz = kToleranceHz)
{
    return reading.note == note && std::abs(reading.lcd - frequency) < toleranceHz;
}

class PipeWireProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PipeWireSession::isInstalled())
            GTEST_SKIP() << "pipewire is not installed";
        session = std::make_unique<PipeWireSession>();
        ASSERT_TRUE(session->isReady()) << session->getFailure();
        ASSERT_TRUE(session->startServers()) << session->getFailure();
        ASSERT_TRUE(session->playTone(kA4)) << session->getFailure();
    }

    // The program in the session, the probe printing its readings.
    std::map<std::string, std::string> programEnvironment(std::map<std::string, std::string> extra)
    {
        for (const auto& [name, value] : session->getClientEnvironment())
            extra[name] = value;
        return printingProbeEnvironment(extra);
    }

    std::unique_ptr<PipeWireSession> session;
};

TEST_F(PipeWireProgram, ReadsTheToneOfTheDefaultSource)
{
    const ProgramResult run =
        runProgram(programEnvironment({{"QUORVELLA_CLOSE_AFTER_MS", "2500"}}));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << tail(run.err);
    EXPECT_EQ(run.out, kBanner);
    const auto readings = getProbeReadings(run.err);
    // About 31 blocks a second come in; the last second is read from a full ring.
    ASSERT_GE(readings.size(), 40u) << tail(run.err);
    const std::vector<ProbeReading> lastSecond(readings.end() - 31, readings.end());
    // A block lost on a loaded machine leaves a seam in the ring for half a
    // second, which moves the reading by a few hertz but never off the note.
    for (const ProbeReading& r : lastSecond)
        EXPECT_TRUE(showsTone(r, "A", kA4, kSeamToleranceHz))
            << "read " << r.read << ": " << r.note << " " << r.lcd;
    EXPECT_TRUE(std::any_of(lastSecond.begin(), lastSecond.end(), [](const ProbeReading& r) {
        return showsTone(r, "A", kA4) && r.pos + r.neg == 0;
    })) << tail(run.err, 31);
}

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
