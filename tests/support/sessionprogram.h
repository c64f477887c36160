// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

// The real program on a private sound-server session (PipeWireSession,
// PulseAudioSession): its environment, and what its readings of the
// session's tone must show. For process tests, which build programrun.cpp.
#include "programrun.h"
#include "soundsession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sessionprogram {

// What the program prints at start on the offscreen screen.
inline const std::string kBanner = "Welcome to Quorvella.\nYour screen resolution is 800x600. "
                                   "Parsing at center of the screen0\n";

// The tone that plays from the start, and the one that replaces it when a
// server returns, so that only fresh sound can show it.
constexpr double kA4 = 440.0;
constexpr double kE5 = 659.255;

// Bounds for the waits on the program, generous for a sanitized build on a
// busy machine: a read stuck in a plugin is given up after three seconds,
// and the ring is full half a second after the first read.
constexpr int kFirstReadingMs = 15000;
constexpr int kLossReportedMs = 15000;
constexpr int kReadsAgainMs = 20000;

// How near the green display must come to the tone: the strongest bin
// refined to a fraction of a bin reads a clean sine to well within a
// hundredth of a hertz, the server's resampling on the way included.
constexpr double kToleranceHz = 0.5;
// A note spans about 6 % of its frequency; a seam costs less than 1 %.
constexpr double kSeamToleranceHz = 5.0;
// About 31 blocks come in a second.
constexpr std::size_t kReadingsPerSecond = 31;

// The end of a long output, for failure messages.
inline std::string tail(const std::string& text, std::size_t lines = 12)
{
    std::size_t at = text.size();
    for (std::size_t n = 0; n <= lines && at != std::string::npos && at > 0; ++n)
        at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

inline bool showsTone(const ProbeReading& reading, const char* note, double frequency,
                      double toleranceHz = kToleranceHz)
{
    return reading.note == note && std::abs(reading.lcd - frequency) < toleranceHz;
}

// The program in `session`, the probe printing its readings, plus `extra`.
inline std::map<std::string, std::string>
programEnvironment(const SoundSession& session, std::map<std::string, std::string> extra)
{
    for (const auto& [name, value] : session.getClientEnvironment())
        extra[name] = value;
    return printingProbeEnvironment(extra);
}

// A run of the program that closed itself after a few seconds of the
// session's tone: it started cleanly and its last second read `note` at
// `frequency`.
inline void expectReadsTone(const ProgramResult& run, const char* note, double frequency)
{
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << tail(run.err);
    EXPECT_EQ(run.out, kBanner);
    const auto readings = getProbeReadings(run.err);
    // The last second is read from a full ring.
    ASSERT_GE(readings.size(), 40u) << tail(run.err);
    const std::vector<ProbeReading> lastSecond(readings.end() - kReadingsPerSecond, readings.end());
    // A block lost on a loaded machine leaves a seam in the ring for half a
    // second, which moves the reading by a few hertz but never off the note.
    for (const ProbeReading& r : lastSecond)
        EXPECT_TRUE(showsTone(r, note, frequency, kSeamToleranceHz))
            << "read " << r.read << ": " << r.note << " " << r.lcd;
    EXPECT_TRUE(std::any_of(lastSecond.begin(), lastSecond.end(), [&](const ProbeReading& r) {
        return showsTone(r, note, frequency) && r.pos + r.neg == 0;
    })) << tail(run.err, kReadingsPerSecond);
}

// A test on a fresh `Session` (PipeWireSession, PulseAudioSession) with its
// servers running and kA4 playing; skipped where the server is missing.
template <class Session> class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Session::isInstalled())
            GTEST_SKIP() << Session::getUnavailableReason();
        session = std::make_unique<Session>();
        ASSERT_TRUE(session->isReady()) << session->getFailure();
        ASSERT_TRUE(session->startServers()) << session->getFailure();
        ASSERT_TRUE(session->playTone(kA4)) << session->getFailure();
    }

    // The program in the session, the probe printing its readings.
    std::map<std::string, std::string> programEnvironment(std::map<std::string, std::string> extra)
    {
        return sessionprogram::programEnvironment(*session, extra);
    }

    std::unique_ptr<Session> session;
};

} // namespace sessionprogram
