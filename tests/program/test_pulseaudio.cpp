// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The real program on PulseAudio, the sound server of desktops without
// PipeWire: ALSA's "default" through ALSA's pulse plugin, a null sink's
// monitor as the default source, and a tone played into the sink at the
// real rate. Skipped where the daemon could not be fetched.
//
// The pulse plugin can block its caller for good when the server dies under
// a read; the window must stay live through that, and read again once the
// server is back.
#include "support/programrun.h"
#include "support/pulseaudiosession.h"
#include "support/sessionprogram.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace {

using namespace sessionprogram;

// Any turn of the event loop held this long is printed by the probe: a
// window frozen in the plugin would show one of seconds, or never end.
constexpr const char* kGapThresholdMs = "500";

using PulseAudioProgram = SessionTest<PulseAudioSession>;

TEST_F(PulseAudioProgram, ReadsTheToneOfTheDefaultSource)
{
    expectReadsTone(runProgram(programEnvironment({{"QUORVELLA_CLOSE_AFTER_MS", "2500"}})), "A",
                    kA4);
}

struct StopCase {
    const char* name;
    int signal;
    int times;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class PulseAudioLoss : public PulseAudioProgram, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(PulseAudioLoss, WindowStaysLiveSaysSoAndReadsAgainAfterEachReturn)
{
    const std::string closeFile = session->getDirectory() + "/close";
    RunningProgram program(programEnvironment(
        {{"QUORVELLA_PROBE_CLOSE_FILE", closeFile}, {"QUORVELLA_PROBE_GAPS", kGapThresholdMs}}));
    const auto lastReading = [&] {
        const auto readings = getProbeReadings(program.getErr());
        return readings.empty() ? ProbeReading{} : readings.back();
    };
    ASSERT_TRUE(waitUntil([&] { return showsTone(lastReading(), "A", kA4); }, kFirstReadingMs))
        << program.getOut() << tail(program.getErr());

    for (int round = 1; round <= GetParam().times; ++round) {
        const std::size_t statusesBefore = getProbeStatusTexts(program.getErr()).size();
        session->stopServers(GetParam().signal);
        // The status bar says so, whether the plugin failed or hung.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto statuses = getProbeStatusTexts(program.getErr());
                return statuses.size() > statusesBefore &&
                       statuses.back().rfind("Capture error: ", 0) == 0;
            },
            kLossReportedMs))
            << "round " << round << "\n"
            << program.getOut() << tail(program.getErr());

        // Back with the other tone, so that only fresh sound can show it.
        const bool high = round % 2 == 1;
        ASSERT_TRUE(session->startServers()) << session->getFailure();
        ASSERT_TRUE(session->playTone(high ? kE5 : kA4)) << session->getFailure();
        ASSERT_TRUE(
            waitUntil([&] { return showsTone(lastReading(), high ? "E" : "A", high ? kE5 : kA4); },
                      kReadsAgainMs))
            << "round " << round << "\n"
            << program.getOut() << tail(program.getErr());
    }

    std::ofstream{closeFile};
    const ProgramResult run = program.finish(20);
    ASSERT_FALSE(run.timedOut) << "the close was not heard";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.find("probe gap "), std::string::npos) << tail(run.err, 40);
    EXPECT_EQ(getProbeStatusTexts(run.err).back(), "")
        << "the message goes with the sound's return";
    EXPECT_NE(run.err.find("probe main-thread-alsa-calls=0\n"), std::string::npos)
        << "the window's thread called libasound";
}

// Four kills in all, in two sessions of two, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(Stops, PulseAudioLoss,
                         ::testing::Values(StopCase{"killed", SIGKILL, 2},
                                           StopCase{"killed_again", SIGKILL, 2},
                                           StopCase{"stopped", SIGTERM, 2}));

TEST_F(PulseAudioProgram, ServerHungAtStartOpensTheWindowWaitingThenReads)
{
    ASSERT_TRUE(session->hangServer()) << session->getFailure();
    const std::string closeFile = session->getDirectory() + "/close";
    RunningProgram program(programEnvironment(
        {{"QUORVELLA_PROBE_CLOSE_FILE", closeFile}, {"QUORVELLA_PROBE_GAPS", kGapThresholdMs}}));
    // The first open is waited for two seconds, then the window opens.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto statuses = getProbeStatusTexts(program.getErr());
            return !statuses.empty() && statuses.back() == "Waiting for the capture device";
        },
        10000))
        << program.getOut() << tail(program.getErr());
    EXPECT_EQ(program.getOut(), kBanner) << "no capture error: it only waits";

    session->resumeServer();
    const auto lastReading = [&] {
        const auto readings = getProbeReadings(program.getErr());
        return readings.empty() ? ProbeReading{} : readings.back();
    };
    ASSERT_TRUE(waitUntil([&] { return showsTone(lastReading(), "A", kA4); }, kFirstReadingMs))
        << program.getOut() << tail(program.getErr());

    std::ofstream{closeFile};
    const ProgramResult run = program.finish(20);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.find("probe gap "), std::string::npos) << tail(run.err, 40);
    EXPECT_EQ(getProbeStatusTexts(run.err).back(), "");
}

} // namespace
