#include "programrun.h"

#include <fcntl.h>
#include <signal.h>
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

ProgramResult runProgram(const std::map<std::string, std::string>& environment,
                         int timeoutSeconds)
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
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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
