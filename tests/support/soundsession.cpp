// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "soundsession.h"

#include "mathconstants.h"
#include "waiting.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

constexpr int kStopTimeoutMs = 3000;
// How long a stopped child may take to show as stopped.
constexpr int kHangTimeoutMs = 3000;
// The tone goes out in blocks of 32 ms; blocks written ahead keep pacat's
// buffer from running dry when the writer wakes late on a busy machine.
constexpr int kToneBlock = 256;
constexpr int kTonePrerollBlocks = 6;
constexpr const char* kToneClient = "quorvella-test-tone";

// True once `pid` has ended (and is reaped), waiting at most `timeoutMs`.
bool waitForExit(pid_t pid, int timeoutMs, int* status = nullptr)
{
    int ignored = 0;
    int* where = status ? status : &ignored;
    return waitUntil([&] { return waitpid(pid, where, WNOHANG) == pid; }, timeoutMs);
}

std::string readTail(const std::string& path, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > limit ? "..." + all.substr(all.size() - limit) : all;
}

// fork(), with a child that the kernel kills when the test dies: a test
// that dies takes its children with it.
pid_t forkTiedToTest()
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have died before the kernel was told.
        if (getppid() != parent)
            _exit(127);
    }
    return pid;
}

// Runs in a forked child until the pipe's reader goes away: a sine written
// at the real rate, so that what plays is always the newest sound.
[[noreturn]] void writeTone(int fd, double frequency, double amplitude)
{
    short block[kToneBlock];
    long sample = 0;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long blockNs = 1000000000L / SoundSession::kRate * kToneBlock;
    for (long written = 0;; ++written) {
        for (short& s : block) {
            // The count wraps after 1000 s, a whole number of cycles for any
            // frequency given to a thousandth of a hertz.
            const double t = double(sample) / SoundSession::kRate;
            s = short(std::lround(amplitude * std::sin(2 * kPi * frequency * t)));
            sample = (sample + 1) % (SoundSession::kRate * 1000L);
        }
        if (write(fd, block, sizeof block) != ssize_t(sizeof block))
            _exit(0);
        if (written < kTonePrerollBlocks)
            continue;
        next.tv_nsec += blockNs;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}

// The state letter of /proc/PID/stat ('T' when stopped), or 0.
char processState(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto nameEnd = stat.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= stat.size() ? 0 : stat[nameEnd + 2];
}

} // namespace

SoundSession::SoundSession(const std::string& tag)
{
    // Socket paths inside it must fit a sockaddr_un (108 bytes).
    std::string base = std::filesystem::temp_directory_path().string();
    if (base.size() > 60)
        base = "/tmp";
    std::string pattern = base + "/quorvella-" + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        fail("no runtime directory");
        return;
    }
    directory = pattern;
    home = directory + "/home";
    std::filesystem::create_directories(home + "/.config");
    // A bus that activates nothing: no service outlives the session.
    writeFile(directory + "/bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + directory + R"(/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");

    clientEnvironment = {
        {"XDG_RUNTIME_DIR", directory},
        {"PULSE_SERVER", "unix:" + directory + "/pulse/native"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + directory + "/bus"},
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_STATE_HOME", home + "/.local/state"},
        {"ALSA_CONFIG_PATH", directory + "/alsa.conf"},
    };
    ready = startBus();
}

SoundSession::~SoundSession()
{
    stopTone();
    stop(bus, SIGTERM);
    if (!directory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
}

void SoundSession::writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool SoundSession::exists(const std::string& path)
{
    struct stat info {
    };
    return stat(path.c_str(), &info) == 0;
}

pid_t SoundSession::spawn(const std::vector<std::string>& arguments, const std::string& logName,
                          int inputFd, const std::map<std::string, std::string>& extra,
                          int outputFd)
{
    // The children see only this session: no display (pipewire's bell module
    // would talk to it), no preloaded library, no other server or node.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto eq = text.find('=');
        if (eq != std::string::npos)
            variables[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "LD_PRELOAD", "PIPEWIRE_REMOTE", "PIPEWIRE_NODE",
          "PULSE_SINK", "PULSE_SOURCE", "PIPEWIRE_CONFIG_DIR",
          "PULSE_RUNTIME_PATH", "PULSE_CLIENTCONFIG", "PULSE_COOKIE"})
        variables.erase(name);
    for (const auto& [name, value] : clientEnvironment)
        variables[name] = value;
    for (const auto& [name, value] : extra)
        variables[name] = value;
    std::vector<std::string> texts;
    for (const auto& [name, value] : variables)
        texts.push_back(name + "=" + value);
    std::vector<char*> environment, argv;
    for (std::string& text : texts)
        environment.push_back(text.data());
    environment.push_back(nullptr);
    std::vector<std::string> args = arguments;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    if (std::find(logNames.begin(), logNames.end(), logName) == logNames.end())
        logNames.push_back(logName);
    const std::string log = directory + "/" + logName;
    const pid_t pid = forkTiedToTest();
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(outputFd >= 0 ? outputFd : out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        dup2(inputFd >= 0 ? inputFd : open("/dev/null", O_RDONLY), STDIN_FILENO);
        execvpe(argv[0], argv.data(), environment.data());
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    return pid;
}

bool SoundSession::startBus()
{
    bus = {"dbus-daemon", spawn({"dbus-daemon", "--nofork", "--nopidfile",
                                 "--config-file=" + directory + "/bus.conf"},
                                "dbus.log")};
    if (!waitUntil([&] { return exists(directory + "/bus"); }, kStartTimeoutMs))
        return fail("the session bus did not start");
    return true;
}

bool SoundSession::waitForPulseServer(const std::string& serverName)
{
    if (!waitUntil([&] { return runClient({"pactl", "info"}, nullptr, 2000) == 0; },
                   kStartTimeoutMs))
        return fail(serverName + " did not answer");
    return true;
}

bool SoundSession::waitForMonitorAsDefaultSource()
{
    const std::string monitor = std::string(kSinkName) + ".monitor\n";
    std::string source;
    if (!waitUntil(
            [&] {
                return runClient({"pactl", "get-default-source"}, &source) == 0 &&
                       source == monitor;
            },
            kStartTimeoutMs))
        return fail("the default source stayed '" + source + "'");
    return true;
}

std::vector<std::string> SoundSession::getPlayerArguments(const std::string& clientName)
{
    return {"pacat",
            "--playback",
            "--raw",
            "--format=s16le",
            "--rate=" + std::to_string(kRate),
            "--channels=1",
            std::string("--device=") + kSinkName,
            "--latency-msec=100",
            "--client-name=" + clientName};
}

bool SoundSession::playTone(double frequency, double amplitude)
{
    stopTone();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return fail("no pipe for the tone");
    player = {"pacat", spawn(getPlayerArguments(kToneClient), "pacat.log", ends[0])};
    const pid_t writer = forkTiedToTest();
    if (writer == 0) {
        close(ends[0]);
        writeTone(ends[1], frequency, amplitude);
    }
    tone = {"tone", writer};
    close(ends[0]);
    close(ends[1]);
    // Other streams may play into the sink too: the tone's is known by its
    // client's name.
    const std::string name = std::string("application.name = \"") + kToneClient + "\"";
    std::string inputs;
    if (!waitUntil(
            [&] {
                return runClient({"pactl", "list", "sink-inputs"}, &inputs) == 0 &&
                       inputs.find(name) != std::string::npos;
            },
            kStartTimeoutMs))
        return fail("pacat did not start playing");
    return true;
}

void SoundSession::stopTone()
{
    stop(player, SIGTERM);
    stop(tone, SIGTERM);
}

void SoundSession::stop(Child& child, int signal)
{
    if (child.pid <= 0)
        return;
    kill(child.pid, signal);
    // A stopped process acts on no signal but SIGKILL until it continues.
    kill(child.pid, SIGCONT);
    if (!waitForExit(child.pid, kStopTimeoutMs)) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
    }
    child.pid = -1;
}

int SoundSession::runClient(const std::vector<std::string>& arguments, std::string* output,
                            int timeoutMs)
{
    const std::string log = directory + "/client.out";
    unlink(log.c_str());
    const pid_t pid = spawn(arguments, "client.out");
    if (pid < 0)
        return -1;
    int status = 0;
    if (!waitForExit(pid, timeoutMs, &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    if (output)
        *output = readTail(log, 1 << 20);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool SoundSession::fail(const std::string& what)
{
    failure = what + "\n" + getLogs();
    return false;
}

std::string SoundSession::getLogs() const
{
    std::string logs;
    for (const std::string& name : logNames)
        logs += "--- " + name + "\n" + readTail(directory + "/" + name, 2000);
    return logs;
}

bool SoundSession::hang(Child& child)
{
    if (child.pid <= 0)
        return fail("no " + child.name + " to hang");
    kill(child.pid, SIGSTOP);
    if (!waitUntil([&] { return processState(child.pid) == 'T'; }, kHangTimeoutMs))
        return fail(child.name + " did not stop");
    return true;
}

void SoundSession::resume(Child& child)
{
    if (child.pid > 0)
        kill(child.pid, SIGCONT);
}
