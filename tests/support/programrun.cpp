// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "programrun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {
// Runs the built program as a child process with its output in temporary files, and turns the
// lines the preloaded probe writes to standard error into values a test can check. The constructor
// forks, finish() reaps the child, and the destructor kills and reaps one that was never finished;
// they share pid, which goes back to -1 once the child is reaped. Files, unlike pipes, cannot fill
// up and block the child, and they can be read again while it runs.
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

std::map<std::string, std::string>
printingProbeEnvironment(const std::map<std::string, std::string>& extra)
{
    auto environment = probeEnvironment();
    environment["QT_QPA_PLATFORM"] = "offscreen";
    environment["QUORVELLA_PROBE"] = "1";
    // Applied last, so an entry in `extra` replaces a default of the same name, such as another
    // QT_QPA_PLATFORM.
    for (const auto& [name, value] : extra)
        environment[name] = value;
    return environment;
}

ProgramResult runWithProbe(const std::map<std::string, std::string>& extra)
{
    return runProgram(printingProbeEnvironment(extra));
}

RunningProgram::RunningProgram(const std::map<std::string, std::string>& environment,
                               const std::vector<int>& closed)
{
    // mkstemp() fills in the X's in place, so these are writable arrays, copied to the members
    // only after the calls.
    char outName[] = "/tmp/quorvella-out-XXXXXX";
    char errName[] = "/tmp/quorvella-err-XXXXXX";
    const int outFile = mkstemp(outName);
    const int errFile = mkstemp(errName);
    outPath = outName;
    errPath = errName;

    pid = fork();
    if (pid == 0) {
        // A test that dies does not leave the program behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(outFile, STDOUT_FILENO);
        dup2(errFile, STDERR_FILENO);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        // This must follow the open() above, which takes the lowest free number and would
        // otherwise land in the slot just closed.
        for (const int descriptor : closed)
            close(descriptor);
        // Nothing else is left open for the program to land on.
        for (const int spare : {nothing, outFile, errFile})
            if (spare > STDERR_FILENO)
                close(spare);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        execl(QUORVELLA_BINARY, QUORVELLA_BINARY, static_cast<char*>(nullptr));
        // Reached only if execl() fails. _exit() skips the exit handlers and stdio buffers
        // inherited from the test; finish() then reports status 127.
        _exit(127);
    }
    close(outFile);
    close(errFile);
}

RunningProgram::~RunningProgram()
{
    // After finish() pid is -1, and kill(-1) would signal every process the user may signal.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    unlink(outPath.c_str());
    unlink(errPath.c_str());
}

std::string RunningProgram::getOut() const
{
    return slurp(outPath);
}

std::string RunningProgram::getErr() const
{
    return slurp(errPath);
}

double RunningProgram::getCpuSeconds() const
{
    if (pid <= 0)
        return -1;
    // Fields 14 and 15 of /proc/PID/stat, after the parenthesised name.
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    // The name may itself hold spaces or parentheses, so the last ')' ends it; two characters
    // further on, field 3 begins.
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string skipped;
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    // The fields count clock ticks: 250 ticks at 100 per second give 2.5 s.
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

ProgramResult RunningProgram::finish(int timeoutSeconds)
{
    ProgramResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    rusage usage{};
    // WNOHANG makes wait4() return 0 while the child runs; when it reaps the child it also fills
    // in that child's own usage.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid = -1;
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    // A program that exits with 3 gives true and 3; one ended by a signal, as after a timeout,
    // gives false and -1.
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.out = getOut();
    result.err = getErr();
    return result;
}

ProgramResult runProgram(const std::map<std::string, std::string>& environment, int timeoutSeconds)
{
    // The temporary lives until the result has been built, so its files are read before its
    // destructor removes them.
    return RunningProgram(environment).finish(timeoutSeconds);
}

std::vector<ProbeReading> getProbeReadings(const std::string& err)
{
    std::vector<ProbeReading> readings;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        // Matches only at the start of the line; the '=' keeps out the final "probe reads=N".
        if (line.rfind("probe read=", 0) != 0)
            continue;
        ProbeReading r;
        // Dropping the six characters of "probe " leaves key=value pairs: "read=12" splits into
        // "read" and "12".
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
    // Takes the last occurrence; 12 is the prefix's length, and stol() stops at the line's end.
    const auto at = err.rfind("probe reads=");
    return at == std::string::npos ? -1 : std::stol(err.substr(at + 12));
}

std::vector<std::string> getProbeStatusTexts(const std::string& err)
{
    std::vector<std::string> texts;
    std::istringstream lines(err);
    std::string line;
    // The '=' keeps out the "probe status-reading" lines.
    const std::string prefix = "probe status=";
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) == 0)
            texts.push_back(line.substr(prefix.size()));
    return texts;
}
