#pragma once

#include <map>
#include <string>

struct ProgramResult {
    std::string out;
    std::string err;
    bool exited = false;
    int status = -1;
    bool timedOut = false;
};

// Runs the built quorvella with extra environment variables (on top of this
// process's), killing it after `timeoutSeconds`.
ProgramResult runProgram(const std::map<std::string, std::string>& environment,
                         int timeoutSeconds = 60);

// The environment that preloads the test probe into the program.
std::map<std::string, std::string> probeEnvironment();
