// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "pulseaudiosession.h"
#include "waiting.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Where tests/support/fetch-pulseaudio.sh puts the daemon: DIR/root is the unpacked
// package, DIR/unavailable says why it is missing.
const std::string kFetchDirectory = QUORVELLA_PULSEAUDIO_DIR;
const std::string kRoot = kFetchDirectory + "/root";
const std::string kDaemon = kRoot + "/usr/bin/pulseaudio";

// The package's private libraries (libpulsecore, in usr/lib/TRIPLET/pulseaudio)
// and its modules (usr/lib/pulse-VERSION/modules), found by shape so that
// neither the architecture nor the version is written down here.
struct Layout {
    std::string libraries;
    std::string modules;
};

Layout findLayout()
{
    Layout layout;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kRoot + "/usr/lib", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pulse-", 0) == 0 && std::filesystem::is_directory(entry.path() / "modules"))
            layout.modules = (entry.path() / "modules").string();
        else if (std::filesystem::is_directory(entry.path() / "pulseaudio"))
            layout.libraries = (entry.path() / "pulseaudio").string();
    }
    return layout;
}

} // namespace

bool PulseAudioSession::isInstalled()
{
    return access(kDaemon.c_str(), X_OK) == 0 && !findLayout().modules.empty();
}

std::string PulseAudioSession::getUnavailableReason()
{
    std::ifstream in(kFetchDirectory + "/unavailable");
    std::stringstream text;
    text << in.rdbuf();
    if (!text.str().empty())
        return "pulseaudio could not be fetched: " + text.str();
    return "pulseaudio is not unpacked in " + kFetchDirectory +
           " (ctest's pulseaudio.fetch does it, or tests/support/fetch-pulseaudio.sh " + kFetchDirectory +
           ")";
}

PulseAudioSession::PulseAudioSession() : SoundSession("pa")
{
    if (!ready)
        return;
    const std::string socket = directory + "/pulse/native";
    const std::string sink = kSinkName;
    writeFile(directory + "/session.pa",
              "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket + "\n" +
                  "load-module module-null-sink sink_name=" + sink +
                  " rate=" + std::to_string(kRate) + " channels=1 channel_map=mono\n" +
                  "set-default-source " + sink + ".monitor\n");
    // "default" is the pulse plugin and nothing else: no alsa.conf, no
    // ~/.asoundrc, no card of the machine. The plugin is found by its type's
    // name in ALSA's module directory, with no definition from alsa.conf.
    writeFile(directory + "/alsa.conf",
              "pcm.!default {\n  type pulse\n}\nctl.!default {\n  type pulse\n}\n");
    // A client whose server went away would otherwise start the machine's
    // own pulseaudio, if there is one, in this session and outside the test.
    std::filesystem::create_directories(home + "/.config/pulse");
    writeFile(home + "/.config/pulse/client.conf", "autospawn = no\n");
    clientEnvironment["PULSE_RUNTIME_PATH"] = directory + "/pulse";
}

PulseAudioSession::~PulseAudioSession()
{
    stopServers(SIGTERM);
}

bool PulseAudioSession::startServers()
{
    if (!isInstalled())
        return fail(getUnavailableReason());
    const Layout layout = findLayout();
    // As root the daemon warns that it is meant for a user and goes on; it
    // must not raise its own priority on a shared machine.
    daemon = {"pulseaudio",
              spawn({kDaemon, "-n", "--daemonize=no", "--system=no", "--use-pid-file=no",
                     "--exit-idle-time=-1", "--disallow-exit", "--high-priority=no",
                     "--realtime=no", "--log-target=stderr", "--log-time=yes",
                     "--dl-search-path=" + layout.modules, "-F", directory + "/session.pa"},
                    "pulseaudio.log", -1,
                    {{"LD_LIBRARY_PATH", layout.libraries + ":" + layout.modules}})};
    if (!waitForPulseServer("pulseaudio") || !waitForMonitorAsDefaultSource())
        return false;
    // The null sink renders a block as long as the shortest latency its
    // clients ask for, or of 2 s when it has none, and a new request counts
    // from the block after. Silence played as the tone is keeps it rendering
    // in short blocks whether or not a tone plays, so a stream that starts
    // in a pause between tones waits no more than on a sound card.
    const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    keeper = {"pacat (silence)", spawn(getPlayerArguments("quorvella-test-silence"),
                                       "silence.log", zero)};
    close(zero);
    // Its first block is the 2 s one: the session is ready once the sink's
    // monitor has delivered sound.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return fail("no pipe for the monitor's sound");
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    Child recorder{"pacat --record",
                   spawn({"pacat", "--record", "--raw", "--format=s16le",
                          "--rate=" + std::to_string(kRate), "--channels=1",
                          std::string("--device=") + kSinkName + ".monitor",
                          "--client-name=quorvella-test-ready"},
                         "recorder.log", -1, {}, ends[1])};
    close(ends[1]);
    const bool delivered = waitUntil(
        [&] {
            char sound[512];
            return read(ends[0], sound, sizeof sound) > 0;
        },
        kStartTimeoutMs);
    stop(recorder, SIGTERM);
    close(ends[0]);
    return delivered || fail("the null sink's monitor delivered no sound");
}

void PulseAudioSession::stopServers(int signal)
{
    stop(daemon, signal);
    stop(keeper, SIGTERM);
    stopTone();
}

bool PulseAudioSession::hangServer()
{
    return hang(daemon);
}

void PulseAudioSession::resumeServer()
{
    resume(daemon);
}
