// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "programrun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

std::map<std::string, std::string> probeEnvironment()
{
    return {{"LD_PRELOAD", QUORVELLA_PROBE_LIBRARY}};
}

ProgramResult runWithProbe(const std::map<std::string, std::string>& extra)
{
    auto environment = probeEnvironment();
    environment["QT_QPA_PLATFORM"] = "offscreen";
    environment["QUORVELLA_PROBE"] = "1";
    for (const auto& [name, value] : extra)
        environment[name] = value;
    return runProgram(environment);
}

ProgramResult runProgram(const std::map<std::string, std::string>& environment, int timeoutSeconds)
{
    char outPath[] = "/tmp/quorvella-out-XXXXXX";
    char errPath[] = "/tmp/quorvella-err-XXXXXX";
    const int outFile = mkstemp(outPath);
    const int errFile = mkstemp(errPath);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outFile, STDOUT_FILENO);
        dup2(errFile, STDERR_FILENO);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        execl(QUORVELLA_BINARY, QUORVELLA_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }

    ProgramResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    rusage usage{};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    close(outFile);
    close(errFile);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    unlink(outPath);
    unlink(errPath);
    return result;
}

std::vector<ProbeReading> getProbeReadings(const std::string& err)
{
    std::vector<ProbeReading> readings;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("probe read=", 0) != 0)
            continue;
        ProbeReading r;
        std::istringstream fields(line.substr(6));
        std::string field;
        while (fields >> field) {
            const auto eq = field.find('=');
            const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
            if (key == "read")
                r.read = std::stol(value);
            else if (key == "lcd")
                r.lcd = std::stod(value);
            else if (key == "note")
                r.note = value;
            else if (key == "pos")
                r.pos = std::stoi(value);
            else if (key == "neg")
                r.neg = std::stoi(value);
            else if (key == "wave")
                r.wave = std::stod(value);
        }
        readings.push_back(r);
    }
    return readings;
}

long getProbeReadCount(const std::string& err)
{
    const auto at = err.rfind("probe reads=");
    return at == std::string::npos ? -1 : std::stol(err.substr(at + 12));
}

std::vector<std::string> getProbeStatusTexts(const std::string& err)
{
    std::vector<std::string> texts;
    std::istringstream lines(err);
    std::string line;
    const std::string prefix = "probe status=";
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) == 0)
            texts.push_back(line.substr(prefix.size()));
    return texts;
}
