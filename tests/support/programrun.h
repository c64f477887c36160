// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

struct ProgramResult {
    std::string out;
    std::string err;
    bool exited = false;
    int status = -1;
    bool timedOut = false;
    double cpuSeconds = 0; // user and system time the program used
};

// One "probe read=..." line of the preloaded probe.
struct ProbeReading {
    long read = -1;
    double lcd = 0;
    std::string note;
    int pos = 0;
    int neg = 0;
    double wave = 0;
};

// Every probe reading in `err`, in order.
std::vector<ProbeReading> getProbeReadings(const std::string& err);
// The read count the probe prints at exit, or -1.
long getProbeReadCount(const std::string& err);

// The built quorvella running beside the test, for tests that change its
// surroundings while it runs. Its output goes to private files that can be
// read at any time; a program still running when the object dies is killed.
class RunningProgram
{
public:
    // Starts the program with extra environment variables on top of this
    // process's. Standard input is /dev/null, output and error go to the
    // private files; the descriptors in `closed` (0, 1 or 2) are closed
    // instead, as a launcher may leave them.
    explicit RunningProgram(const std::map<std::string, std::string>& environment,
                            const std::vector<int>& closed = {});
    ~RunningProgram();

    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t getPid() const { return pid; }
    // What the program wrote so far.
    std::string getOut() const;
    std::string getErr() const;
    // User and system time the program used so far, in seconds; -1 once it ended.
    double getCpuSeconds() const;
    // Waits for the end, killing the program after `timeoutSeconds`.
    ProgramResult finish(int timeoutSeconds = 60);

private:
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
};

// Runs the built quorvella with extra environment variables (on top of this
// process's), killing it after `timeoutSeconds`.
ProgramResult runProgram(const std::map<std::string, std::string>& environment,
                         int timeoutSeconds = 60);

// The environment that preloads the test probe into the program.
std::map<std::string, std::string> probeEnvironment();

// That environment on the offscreen screen with the probe printing its
// readings, plus `extra` environment variables.
std::map<std::string, std::string>
printingProbeEnvironment(const std::map<std::string, std::string>& extra);

// Runs the program on the offscreen screen with the probe preloaded and
// printing its readings, plus `extra` environment variables.
ProgramResult runWithProbe(const std::map<std::string, std::string>& extra);

// The "probe status=..." lines: the status bar's text each time it changed.
std::vector<std::string> getProbeStatusTexts(const std::string& err);
