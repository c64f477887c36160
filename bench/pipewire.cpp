// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The real program on a private PipeWire whose daemon goes away and comes
// back. Prints, as Markdown tables:
//   - the longest time the event loop was held from its timers (the probe's
//     5 ms timer) while reading, while the device is lost and around the
//     return, for a stopped (SIGTERM) and a killed (SIGKILL) daemon;
//   - how long the loss took to be reported and the program to read again
//     after the sound server came back with a new tone;
//   - CPU while reading and while the device is lost, without the probe's
//     own timers and printing;
//   - each of the program's threads, its wake-ups a second (voluntary and
//     involuntary context switches, /proc/PID/task/TID/status) and its CPU
//     (time on a CPU from /proc/PID/task/TID/schedstat, to the nanosecond),
//     with a tone, with digital silence, and with no frames at all (the
//     daemon stopped with SIGSTOP, the stream kept open).
// Usage: bench_pipewire [SECONDS_PER_PHASE] [ROUNDS] [wakeups]
//   ("wakeups": the last table alone)
#include "benchprogram.h"
#include "support/pipewiresession.h"
#include "support/pulseaudiosession.h"
#include "support/programrun.h"
#include "support/waiting.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what, const RunningProgram* program = nullptr)
{
    failBench("bench_pipewire", what, program);
}

constexpr double kA4 = 440.0;
constexpr double kE5 = 659.255;
constexpr double kToleranceHz = 0.5;
// Gaps at least this long are printed by the probe with their wall time.
constexpr int kGapThresholdMs = 12;
constexpr int kWaitMs = 20000;

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::map<std::string, std::string> environmentFor(const SoundSession& session,
                                                  std::map<std::string, std::string> extra)
{
    for (const auto& [name, value] : session.getClientEnvironment())
        extra[name] = value;
    auto environment = probeEnvironment();
    environment["QT_QPA_PLATFORM"] = "offscreen";
    for (const auto& [name, value] : extra)
        environment[name] = value;
    return environment;
}

struct Gap {
    double ms;
    double wall; // at the gap's end
};

std::vector<Gap> getGaps(const std::string& err)
{
    std::vector<Gap> gaps;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        Gap gap{};
        if (std::sscanf(line.c_str(), "probe gap ms=%lf wall=%lf", &gap.ms, &gap.wall) == 2)
            gaps.push_back(gap);
    }
    return gaps;
}

// The longest gap that ended in [from, to), at least the probe's threshold
// or "below" it.
std::string longestGap(const std::vector<Gap>& gaps, double from, double to)
{
    double longest = 0;
    for (const Gap& gap : gaps)
        if (gap.wall >= from && gap.wall < to)
            longest = std::max(longest, gap.ms);
    char text[32];
    if (longest == 0)
        std::snprintf(text, sizeof text, "< %d", kGapThresholdMs);
    else
        std::snprintf(text, sizeof text, "%.1f", longest);
    return text;
}

bool showsTone(const ProbeReading& r, const char* note, double frequency)
{
    return r.note == note && std::abs(r.lcd - frequency) < kToleranceHz;
}

void startSession(PipeWireSession& session)
{
    if (!session.isReady() || !session.startServers() || !session.playTone(kA4))
        die(session.getFailure());
}

struct Round {
    const char* name;
    int signal;
};

void runTimingRound(const Round& round, double phaseSeconds)
{
    PipeWireSession session;
    startSession(session);
    const std::string closeFile = session.getDirectory() + "/close";
    RunningProgram program(
        environmentFor(session, {{"QUORVELLA_PROBE", "1"},
                                 {"QUORVELLA_PROBE_GAPS", std::to_string(kGapThresholdMs)},
                                 {"QUORVELLA_PROBE_CLOSE_FILE", closeFile}}));
    const auto lastReading = [&] {
        const auto readings = getProbeReadings(program.getErr());
        return readings.empty() ? ProbeReading{} : readings.back();
    };
    if (!waitUntil([&] { return showsTone(lastReading(), "A", kA4); }, kWaitMs))
        die("the program did not read the tone", &program);

    const double steadyFrom = getWallSeconds();
    sleepSeconds(phaseSeconds);
    // Watched from another thread: stopping the rest of the session takes
    // longer than the program needs to notice.
    double reportedAt = 0;
    std::thread watch([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (program.getOut().find("Capture error: ") != std::string::npos) {
                reportedAt = getWallSeconds();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const double killedAt = getWallSeconds();
    session.stopServers(round.signal);
    watch.join();
    if (reportedAt == 0)
        die("the loss was not reported", &program);
    sleepSeconds(phaseSeconds);

    const double restartedAt = getWallSeconds();
    if (!session.startServers() || !session.playTone(kE5))
        die(session.getFailure(), &program);
    const double backAt = getWallSeconds();
    const long readsBefore = lastReading().read;
    if (!waitUntil([&] { return lastReading().read > readsBefore && lastReading().note == "E"; },
                   kWaitMs))
        die("the program did not read again", &program);
    const double noteAt = getWallSeconds();
    if (!waitUntil([&] { return showsTone(lastReading(), "E", kE5); }, kWaitMs))
        die("the program did not read the new tone right", &program);
    const double exactAt = getWallSeconds();
    sleepSeconds(phaseSeconds);
    const double endAt = getWallSeconds();

    std::ofstream{closeFile};
    const ProgramResult run = program.finish(30);
    const auto gaps = getGaps(run.err);
    double longest = 0;
    std::sscanf(run.err.substr(run.err.rfind("probe longest-gap")).c_str(),
                "probe longest-gap ms=%lf", &longest);
    std::printf("| %s | %s | %s | %s | %.1f | %.0f | %.2f | %.2f | %.2f |\n", round.name,
                longestGap(gaps, steadyFrom, killedAt).c_str(),
                longestGap(gaps, killedAt, restartedAt).c_str(),
                longestGap(gaps, restartedAt, endAt).c_str(), longest,
                1000 * (reportedAt - killedAt), noteAt - backAt, exactAt - backAt,
                exactAt - restartedAt);
    std::fflush(stdout);
}

void runCpuRound(double phaseSeconds)
{
    PipeWireSession session;
    startSession(session);
    const std::string closeFile = session.getDirectory() + "/close";
    RunningProgram program(environmentFor(session, {{"QUORVELLA_PROBE_CLOSE_FILE", closeFile}}));
    // Let start-up and the first refreshes pass.
    sleepSeconds(2);
    double cpu = program.getCpuSeconds();
    double wall = getWallSeconds();
    sleepSeconds(phaseSeconds);
    const double reading = (program.getCpuSeconds() - cpu) / (getWallSeconds() - wall);

    session.stopServers(SIGKILL);
    if (!waitUntil([&] { return program.getOut().find("Capture error: ") != std::string::npos; },
                   kWaitMs))
        die("the loss was not reported", &program);
    sleepSeconds(1);
    cpu = program.getCpuSeconds();
    wall = getWallSeconds();
    sleepSeconds(phaseSeconds);
    const double lost = (program.getCpuSeconds() - cpu) / (getWallSeconds() - wall);
    std::ofstream{closeFile};
    program.finish(30);
    std::printf("| %.2f | %.2f | %.0f |\n", 100 * reading, 100 * lost, phaseSeconds);
}

// One thread of the program as /proc tells it.
struct ThreadUse {
    std::string name;
    long switches = 0;      // voluntary and involuntary: each is a wake-up
    long long cpuNanos = 0; // time on a CPU, /proc/PID/task/TID/schedstat
};

std::map<pid_t, ThreadUse> getThreads(pid_t pid)
{
    std::map<pid_t, ThreadUse> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return threads;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const pid_t tid = std::atoi(entry->d_name);
        ThreadUse use;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0)
                use.name = line.substr(line.find_first_not_of(" \t", 5));
            if (line.find("ctxt_switches:") != std::string::npos)
                use.switches += std::atol(line.c_str() + line.find(':') + 1);
        }
        std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
        schedstat >> use.cpuNanos;
        threads[tid] = use;
    }
    closedir(dir);
    return threads;
}

// Which thread it is: the window's has the process's id; the capture
// thread is the program's first other thread named as the program (the
// sound server's library starts threads of its own, some named so too).
std::string roleOf(pid_t pid, pid_t tid, const std::map<pid_t, ThreadUse>& threads)
{
    if (tid == pid)
        return "window";
    const ThreadUse& use = threads.at(tid);
    for (const auto& [other, otherUse] : threads) {
        if (other == pid || otherUse.name != "quorvella")
            continue;
        if (other == tid)
            return "capture";
        break;
    }
    return use.name + " (the server's library)";
}

void printWakeUps(const char* phase, pid_t pid, double seconds,
                  const std::map<pid_t, ThreadUse>& before, const std::map<pid_t, ThreadUse>& after)
{
    for (const auto& [tid, use] : after) {
        const auto was = before.find(tid);
        if (was == before.end())
            continue;
        std::printf("| %s | %s | %.1f | %.2f |\n", phase, roleOf(pid, tid, after).c_str(),
                    double(use.switches - was->second.switches) / seconds,
                    100.0 * double(use.cpuNanos - was->second.cpuNanos) * 1e-9 / seconds);
    }
    std::fflush(stdout);
}

template <class Session> void runWakeUpRound(const char* server, double phaseSeconds)
{
    Session session;
    if (!session.isReady() || !session.startServers() || !session.playTone(kA4))
        die(session.getFailure());
    const std::string closeFile = session.getDirectory() + "/close";
    RunningProgram program(environmentFor(session, {{"QUORVELLA_PROBE_CLOSE_FILE", closeFile}}));
    const pid_t pid = program.getPid();
    sleepSeconds(3);
    const auto measure = [&](const std::string& phase) {
        const auto before = getThreads(pid);
        const double from = getWallSeconds();
        sleepSeconds(phaseSeconds);
        printWakeUps((std::string(server) + " | " + phase).c_str(), pid, getWallSeconds() - from,
                     before, getThreads(pid));
    };
    measure("tone");
    if (!session.playTone(kA4, 0))
        die(session.getFailure(), &program);
    sleepSeconds(2);
    measure("silence");
    // The daemon stopped: the stream stays open and gives nothing.
    if (!session.hangServer())
        die(session.getFailure(), &program);
    sleepSeconds(2);
    measure("no frames");
    session.resumeServer();
    std::ofstream{closeFile};
    program.finish(30);
}

void printWakeUpTable(double phaseSeconds, int rounds)
{
    std::printf("Each thread, probe timers and printing off, %.0f s a phase:\n\n"
                "| server | phase | thread | wake-ups a second | %% of a core |\n"
                "|---|---|---|---|---|\n",
                phaseSeconds);
    for (int i = 0; i < rounds; ++i) {
        runWakeUpRound<PipeWireSession>("PipeWire", phaseSeconds);
        if (PulseAudioSession::isInstalled())
            runWakeUpRound<PulseAudioSession>("PulseAudio", phaseSeconds);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const double phaseSeconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (!PipeWireSession::isInstalled())
        die("pipewire is not installed");
    const bool wakeUpsAlone = argc > 3 && std::string(argv[3]) == "wakeups";
    if (wakeUpsAlone) {
        printWakeUpTable(phaseSeconds, rounds);
        return 0;
    }

    std::printf("Longest event-loop gap (ms; the probe's 5 ms timer) and reconnection:\n\n");
    std::printf("| daemon | gap reading | gap lost | gap return | gap whole run | loss reported "
                "after, ms | back to new note, s | back to exact reading, s | restart to exact "
                "reading, s |\n|---|---|---|---|---|---|---|---|---|\n");
    for (int i = 0; i < rounds; ++i)
        for (const Round& round :
             {Round{"stopped (SIGTERM)", SIGTERM}, Round{"killed (SIGKILL)", SIGKILL}})
            runTimingRound(round, phaseSeconds);

    std::printf("\nCPU, %% of one core, probe timers and printing off:\n\n"
                "| reading | device lost | seconds measured |\n|---|---|---|\n");
    // /proc counts CPU in 10 ms ticks: 20 s resolve 0.05 % of a core.
    for (int i = 0; i < rounds; ++i)
        runCpuRound(4 * phaseSeconds);
    std::printf("\n");
    printWakeUpTable(phaseSeconds, rounds);
    return 0;
}
