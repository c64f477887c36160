// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "pipewiresession.h"
#include "waiting.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

bool PipeWireSession::isInstalled()
{
    const char* path = std::getenv("PATH");
    std::stringstream directories(path ? path : "/usr/bin:/bin");
    std::string entry;
    while (std::getline(directories, entry, ':'))
        if (!entry.empty() && access((entry + "/pipewire").c_str(), X_OK) == 0)
            return true;
    return false;
}

PipeWireSession::PipeWireSession() : SoundSession("pw")
{
    if (!ready)
        return;
    std::filesystem::create_directories(home + "/.config/wireplumber/main.lua.d");
    std::filesystem::create_directories(home + "/.config/wireplumber/bluetooth.lua.d");

    // "default" is PipeWire's plugin and nothing else: no alsa.conf, no
    // ~/.asoundrc, no card of the machine.
    writeFile(directory + "/alsa.conf", "pcm.!default {\n  type pipewire\n"
                                        "  playback_node \"-1\"\n  capture_node \"-1\"\n}\n"
                                        "ctl.!default {\n  type pipewire\n}\n");
    // The machine's own devices stay out of the session; these fragments
    // come after the packaged ones of the same directories.
    writeFile(home + "/.config/wireplumber/main.lua.d/51-quorvella-test.lua",
              "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\n"
              "libcamera_monitor.enabled = false\n");
    writeFile(home + "/.config/wireplumber/bluetooth.lua.d/51-quorvella-test.lua",
              "bluez_monitor.enabled = false\n");
    clientEnvironment["PIPEWIRE_RUNTIME_DIR"] = directory;
}

PipeWireSession::~PipeWireSession()
{
    stopServers(SIGTERM);
}

bool PipeWireSession::startServers()
{
    // A daemon that was killed leaves its socket behind: waited for as it
    // stands, it would let the clients start before the new daemon listens.
    std::filesystem::remove(directory + "/pipewire-0");
    pipewire = {"pipewire", spawn({"pipewire"}, "pipewire.log")};
    if (!waitUntil([&] { return exists(directory + "/pipewire-0"); }, kStartTimeoutMs))
        return fail("pipewire did not make its socket");
    wireplumber = {"wireplumber", spawn({"wireplumber"}, "wireplumber.log")};
    pulse = {"pipewire-pulse", spawn({"pipewire-pulse"}, "pipewire-pulse.log")};
    if (!waitForPulseServer("pipewire-pulse"))
        return false;

    const std::string sink = kSinkName;
    if (runClient({"pactl", "load-module", "module-null-sink", "sink_name=" + sink,
                   "rate=" + std::to_string(kRate), "channels=1", "channel_map=mono"}) != 0)
        return fail("the null sink did not load");
    if (runClient({"pactl", "set-default-source", sink + ".monitor"}) != 0)
        return fail("set-default-source failed");
    // WirePlumber makes the choice the default; pactl reports it once it has.
    return waitForMonitorAsDefaultSource();
}

void PipeWireSession::stopServers(int signal)
{
    stop(pipewire, signal);
    stopTone();
    stop(wireplumber, SIGTERM);
    stop(pulse, SIGTERM);
}
