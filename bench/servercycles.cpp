// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The real program on a private sound server (PipeWire or PulseAudio) that
// is killed and started again many times in one run. Prints, as Markdown:
//   - per server and signal: the refreshes in 20 s of a steady tone (one per
//     block, fewer by 15 for each break seen where there was none), the
//     time the loss took to show on the status
//     bar, the time from the server being up with a new tone (after a
//     random 0.3 to 1 s down) to that tone read exactly, the
//     longest event-loop gap (the probe's 5 ms timer), how often a call was
//     given up ("The sound server does not answer"), and the program's
//     threads, open descriptors and resident memory after the first and the
//     last cycle, and their highest;
//   - per server: the daemon stopped (SIGSTOP) STOPS times under a running
//     program, for a random 0.5 to 2 s each, then let go on (SIGCONT): the
//     time from the resumption to the tone read again, the longest
//     event-loop gap and how often a call was given up;
//   - a PulseAudio server stopped (SIGSTOP) and resumed, cycle after cycle:
//     the readings more than 10 cents off a steady tone, and the worst;
//   - a PulseAudio server hung at start: the time to the window's "Waiting for the
//     capture device", CPU while it waits, and the time from the server's
//     resumption to the tone read.
//   - in each of the runs above, the readings more than 10 cents off the
//     nearer of the two tones (from the first right one on), and the worst.
// Usage: bench_servercycles [CYCLES] [STOPS | pauses] [pipewire | pulseaudio];
// "pauses" runs the stopped and resumed server alone, the third argument
// one server alone.
#include "benchprogram.h"
#include "support/pipewiresession.h"
#include "support/programrun.h"
#include "support/pulseaudiosession.h"
#include "support/sessionprogram.h"
#include "support/waiting.h"

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what, const RunningProgram* program = nullptr)
{
    failBench("bench_servercycles", what, program);
}

using sessionprogram::kA4;
using sessionprogram::kE5;
using sessionprogram::showsTone;

constexpr int kWaitMs = 30000;

struct Usage {
    long threads = 0;
    long descriptors = 0;
    long residentKiB = 0;
};

Usage getUsage(pid_t pid)
{
    Usage usage;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0)
            usage.threads = std::atol(line.c_str() + 8);
        if (line.rfind("VmRSS:", 0) == 0)
            usage.residentKiB = std::atol(line.c_str() + 6);
    }
    if (DIR* fds = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (dirent* entry = readdir(fds))
            usage.descriptors += entry->d_name[0] != '.';
        closedir(fds);
    }
    return usage;
}

double longestGapMs(const std::string& err)
{
    const auto at = err.rfind("probe longest-gap ms=");
    return at == std::string::npos ? -1 : std::atof(err.c_str() + at + 21);
}

std::string spread(std::vector<double> values, const char* format)
{
    std::sort(values.begin(), values.end());
    char text[96];
    const std::string f = std::string(format) + " / " + format + " / " + format;
    std::snprintf(text, sizeof text, f.c_str(), values.front(), values[values.size() / 2],
                  values.back());
    return text;
}

// Readings from the `from`th on that show a note more than 10 cents off the
// nearer of the two tones, and the worst; readings of no note are left out.
struct OffReadings {
    std::size_t off = 0;
    double worstCents = 0;
};

OffReadings countOff(const std::vector<ProbeReading>& readings, std::size_t from)
{
    OffReadings counted;
    for (std::size_t i = from; i < readings.size(); ++i) {
        const double lcd = readings[i].lcd;
        if (lcd <= 0)
            continue;
        const double cents = std::min(std::fabs(1200 * std::log2(lcd / kA4)),
                                      std::fabs(1200 * std::log2(lcd / kE5)));
        counted.off += cents > 10;
        counted.worstCents = std::max(counted.worstCents, cents);
    }
    return counted;
}

// The probe prints the readings; with `gaps` it also runs its 5 ms timer,
// which costs CPU of its own, and prints the longest gap at exit.
std::map<std::string, std::string> environmentFor(const SoundSession& session,
                                                  const std::string& closeFile, bool gaps)
{
    std::map<std::string, std::string> extra = {{"QUORVELLA_PROBE_CLOSE_FILE", closeFile}};
    if (gaps)
        extra["QUORVELLA_PROBE_GAPS"] = "1000000";
    return sessionprogram::programEnvironment(session, extra);
}

ProbeReading lastReading(const RunningProgram& program)
{
    const auto readings = getProbeReadings(program.getErr());
    return readings.empty() ? ProbeReading{} : readings.back();
}

template <class Session> void runCycles(const char* server, int signal, int cycles)
{
    Session session;
    if (!session.isReady() || !session.startServers() || !session.playTone(kA4))
        die(session.getFailure());
    const std::string closeFile = session.getDirectory() + "/close";
    RunningProgram program(environmentFor(session, closeFile, true));
    if (!waitUntil([&] { return showsTone(lastReading(program), "A", kA4); }, kWaitMs))
        die("the program did not read the tone", &program);
    const std::size_t firstRight = getProbeReadings(program.getErr()).size();

    // A steady tone first: every block shown, unless a break was seen.
    constexpr int kSteadySeconds = 20;
    const std::size_t readingsBefore = getProbeReadings(program.getErr()).size();
    std::this_thread::sleep_for(std::chrono::seconds(kSteadySeconds));
    const std::size_t steadyReadings = getProbeReadings(program.getErr()).size() - readingsBefore;

    std::vector<double> lossMs, backS;
    std::vector<Usage> usage;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const std::size_t statusesBefore = getProbeStatusTexts(program.getErr()).size();
        const double stopped = getWallSeconds();
        session.stopServers(signal);
        if (!waitUntil(
                [&] {
                    const auto statuses = getProbeStatusTexts(program.getErr());
                    return statuses.size() > statusesBefore &&
                           statuses.back().rfind("Capture error: ", 0) == 0;
                },
                kWaitMs))
            die("the loss was not told", &program);
        lossMs.push_back(1000 * (getWallSeconds() - stopped));
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + std::rand() % 700));
        const bool high = cycle % 2 == 1;
        if (!session.startServers() || !session.playTone(high ? kE5 : kA4))
            die(session.getFailure());
        // From the moment the server is up and the new tone plays.
        const double started = getWallSeconds();
        if (!waitUntil(
                [&] { return showsTone(lastReading(program), high ? "E" : "A", high ? kE5 : kA4); },
                kWaitMs))
            die("the program did not read again", &program);
        backS.push_back(getWallSeconds() - started);
        usage.push_back(getUsage(program.getPid()));
    }
    std::ofstream{closeFile};
    const ProgramResult run = program.finish(20);
    if (run.timedOut)
        die("the program did not close");
    std::size_t givenUp = 0;
    for (const std::string& text : getProbeStatusTexts(run.err))
        givenUp += text.find("does not answer") != std::string::npos;
    const OffReadings off = countOff(getProbeReadings(run.err), firstRight);
    Usage highest;
    for (const Usage& u : usage) {
        highest.threads = std::max(highest.threads, u.threads);
        highest.descriptors = std::max(highest.descriptors, u.descriptors);
        highest.residentKiB = std::max(highest.residentKiB, u.residentKiB);
    }
    std::printf("| %s | %s | %zu of %.0f | %d | %s | %s | %.1f | %zu | %zu (worst %.1f) | "
                "%ld / %ld / %ld | %ld / %ld / %ld | %ld / %ld / %ld |\n",
                server, signal == SIGKILL ? "SIGKILL" : "SIGTERM", steadyReadings,
                kSteadySeconds * 8000.0 / 256, cycles, spread(lossMs, "%.0f").c_str(),
                spread(backS, "%.2f").c_str(), longestGapMs(run.err), givenUp, off.off,
                off.worstCents,
                usage.front().threads, usage.back().threads, highest.threads,
                usage.front().descriptors, usage.back().descriptors, highest.descriptors,
                usage.front().residentKiB, usage.back().residentKiB, highest.residentKiB);
    std::fflush(stdout);
}

double cpuSecondsOver(const RunningProgram& program, double seconds)
{
    const double before = program.getCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return program.getCpuSeconds() - before;
}

template <class Session> void runStops(const char* server, int stops)
{
    Session session;
    if (!session.isReady() || !session.startServers() || !session.playTone(kA4))
        die(session.getFailure());
    const std::string closeFile = session.getDirectory() + "/close";
    RunningProgram program(environmentFor(session, closeFile, true));
    if (!waitUntil([&] { return showsTone(lastReading(program), "A", kA4); }, kWaitMs))
        die("the program did not read the tone", &program);
    const std::size_t firstRight = getProbeReadings(program.getErr()).size();
    std::vector<double> stoppedS, backS;
    for (int stop = 0; stop < stops; ++stop) {
        if (!session.hangServer())
            die(session.getFailure(), &program);
        const double stopped = 0.5 + 0.001 * (std::rand() % 1500);
        std::this_thread::sleep_for(std::chrono::duration<double>(stopped));
        const std::size_t readingsBefore = getProbeReadings(program.getErr()).size();
        const double resumed = getWallSeconds();
        session.resumeServer();
        if (!waitUntil(
                [&] {
                    return getProbeReadings(program.getErr()).size() > readingsBefore &&
                           showsTone(lastReading(program), "A", kA4);
                },
                kWaitMs))
            die("the program did not read after the server went on", &program);
        stoppedS.push_back(stopped);
        backS.push_back(getWallSeconds() - resumed);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::ofstream{closeFile};
    const ProgramResult run = program.finish(20);
    if (run.timedOut)
        die("the program did not close");
    std::size_t givenUp = 0;
    for (const std::string& text : getProbeStatusTexts(run.err))
        givenUp += text.find("does not answer") != std::string::npos;
    const OffReadings off = countOff(getProbeReadings(run.err), firstRight);
    std::printf("| %s | %d | %s | %s | %.1f | %zu | %zu (worst %.1f) |\n", server, stops,
                spread(stoppedS, "%.2f").c_str(), spread(backS, "%.2f").c_str(),
                longestGapMs(run.err), givenUp, off.off, off.worstCents);
    std::fflush(stdout);
}

template <class Session> void runHungStart(const char* server)
{
    Session session;
    if (!session.isReady() || !session.startServers() || !session.playTone(kA4))
        die(session.getFailure());
    if (!session.hangServer())
        die(session.getFailure());
    const std::string closeFile = session.getDirectory() + "/close";
    const double begun = getWallSeconds();
    RunningProgram program(environmentFor(session, closeFile, false));
    if (!waitUntil(
            [&] {
                const auto statuses = getProbeStatusTexts(program.getErr());
                return !statuses.empty() && statuses.back() == "Waiting for the capture device";
            },
            kWaitMs))
        die("the window did not say it waits", &program);
    const double toWindow = getWallSeconds() - begun;
    constexpr double kCpuSeconds = 5;
    const double cpu = cpuSecondsOver(program, kCpuSeconds);
    const double resumed = getWallSeconds();
    session.resumeServer();
    if (!waitUntil([&] { return showsTone(lastReading(program), "A", kA4); }, kWaitMs))
        die("the program did not read after the resumption", &program);
    const double toReading = getWallSeconds() - resumed;
    std::ofstream{closeFile};
    const ProgramResult run = program.finish(20);
    if (run.timedOut)
        die("the program did not close");
    std::printf("| %s | %.2f | %.2f | %.2f |\n", server, toWindow, 100 * cpu / kCpuSeconds,
                toReading);
    std::fflush(stdout);
}

// A server stopped (SIGSTOP) for a random 0.3 to 1 s and resumed, `cycles`
// times under a steady A: the readings more than 10 cents off the tone from
// the first stop on, and the worst. A resumed server delivers what it
// queued faster than the real rate; readings across that burst are off.
template <class Session> void runPauses(const char* server, int cycles)
{
    Session session;
    if (!session.isReady() || !session.startServers() || !session.playTone(kA4))
        die(session.getFailure());
    const std::string closeFile = session.getDirectory() + "/close";
    RunningProgram program(environmentFor(session, closeFile, false));
    if (!waitUntil([&] { return showsTone(lastReading(program), "A", kA4); }, kWaitMs))
        die("the program did not read the tone", &program);
    const std::size_t readingsBefore = getProbeReadings(program.getErr()).size();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (!session.hangServer())
            die(session.getFailure());
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + std::rand() % 700));
        session.resumeServer();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    std::ofstream{closeFile};
    const ProgramResult run = program.finish(20);
    if (run.timedOut)
        die("the program did not close");
    const auto readings = getProbeReadings(run.err);
    std::size_t off = 0;
    double worst = 0;
    for (std::size_t i = readingsBefore; i < readings.size(); ++i) {
        const double lcd = readings[i].lcd;
        if (lcd <= 0)
            continue; // no reading shown
        const double cents = std::fabs(1200 * std::log2(lcd / kA4));
        off += cents > 10;
        worst = std::max(worst, cents);
    }
    std::printf("| %s | %d | %zu | %zu | %.0f |\n", server, cycles,
                readings.size() - readingsBefore, off, worst);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const bool pausesOnly = argc > 2 && std::string(argv[2]) == "pauses";
    if (pausesOnly) {
        std::printf("| server stopped and resumed | cycles | readings | more than 10 cents "
                    "off | worst, cents |\n|---|---|---|---|---|\n");
        if (PulseAudioSession::isInstalled())
            runPauses<PulseAudioSession>("PulseAudio", cycles);
        return 0;
    }
    const int stops = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // A third argument keeps one server: "pipewire" or "pulseaudio".
    const std::string only = argc > 3 ? argv[3] : "";
    const bool onPipeWire = PipeWireSession::isInstalled() && only != "pulseaudio";
    const bool onPulseAudio = PulseAudioSession::isInstalled() && only != "pipewire";
    std::printf("| server | signal | refreshes in 20 s of a steady tone | cycles | loss told "
                "after, ms (min / median / max) | "
                "server up to new tone read, s | longest event-loop gap, ms | calls given up | "
                "readings more than 10 cents off | "
                "threads (first / last / most) | descriptors | resident KiB |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    if (onPipeWire) {
        runCycles<PipeWireSession>("PipeWire", SIGKILL, cycles);
        runCycles<PipeWireSession>("PipeWire", SIGTERM, cycles);
    }
    if (onPulseAudio) {
        runCycles<PulseAudioSession>("PulseAudio", SIGKILL, cycles);
        runCycles<PulseAudioSession>("PulseAudio", SIGTERM, cycles);
    }
    std::printf("\n| server stopped (SIGSTOP) | stops | stopped for, s (min / median / max) | "
                "resumed to tone read, s | longest event-loop gap, ms | calls given up | "
                "readings more than 10 cents off |\n"
                "|---|---|---|---|---|---|---|\n");
    if (onPipeWire)
        runStops<PipeWireSession>("PipeWire", stops);
    if (onPulseAudio)
        runStops<PulseAudioSession>("PulseAudio", stops);
    std::printf("\n| server stopped and resumed | cycles | readings | more than 10 cents "
                "off | worst, cents |\n|---|---|---|---|---|\n");
    if (onPulseAudio)
        runPauses<PulseAudioSession>("PulseAudio", cycles);
    std::printf("\n| server hung at start | to \"Waiting for the capture device\", s | CPU while "
                "waiting, %% of a core | resumed to tone read, s |\n|---|---|---|---|\n");
    if (onPulseAudio)
        runHungStart<PulseAudioSession>("PulseAudio");
    return 0;
}
