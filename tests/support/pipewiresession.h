// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// A private PipeWire session for one test, the stack of a Linux desktop: a
// session D-Bus, pipewire, wireplumber and pipewire-pulse in a runtime
// directory of its own, a null sink whose monitor is the default source, and
// a tone played into that sink by pacat at the real rate. ALSA's "default"
// PCM goes to PipeWire through its ALSA plugin, with a configuration of the
// session's own, so the machine's sound setup plays no part.
//
// Every process is a child of the test, stopped by its process id when the
// session ends, and killed by the kernel if the test dies first. Nothing is
// shared with other sessions, so tests may run side by side.
//
// Waits are bounded; a step that fails returns false and getFailure() says
// what happened, with the daemons' logs.
class PipeWireSession
{
public:
    // Sample rate of the null sink and of the tone, in Hz.
    static constexpr int kRate = 8000;
    // The null sink's name; its monitor is "quorvella_tone.monitor".
    static constexpr const char* kSinkName = "quorvella_tone";

    // True when the pipewire daemon is on PATH; a machine without it has no
    // PipeWire to test against.
    static bool isInstalled();

    // Makes the runtime directory and starts the session bus.
    PipeWireSession();
    ~PipeWireSession();

    PipeWireSession(const PipeWireSession&) = delete;
    PipeWireSession& operator=(const PipeWireSession&) = delete;

    // False when the directory or the bus could not be had.
    bool isReady() const { return ready; }

    // Starts pipewire, wireplumber and pipewire-pulse, waits until the pulse
    // server answers, then loads the null sink and makes its monitor the
    // default source.
    [[nodiscard]] bool startServers();
    // Plays a sine of `frequency` Hz and `amplitude` peak (of 32767) into
    // the null sink, replacing the tone that played before.
    [[nodiscard]] bool playTone(double frequency, double amplitude = 16000);
    // Sends `signal` to the pipewire daemon, waits for it to end, and stops
    // the tone, wireplumber and pipewire-pulse, which cannot go on without it.
    void stopServers(int signal);

    // Variables that put a client (the program, pactl) in this session.
    const std::map<std::string, std::string>& getClientEnvironment() const
    {
        return clientEnvironment;
    }
    const std::string& getDirectory() const { return directory; }

    // Runs a pulse client tool (pactl) in this session; its exit status, or
    // -1 when it could not run or took longer than `timeoutMs`.
    int runClient(const std::vector<std::string>& arguments, std::string* output = nullptr,
                  int timeoutMs = 5000);

    const std::string& getFailure() const { return failure; }

private:
    struct Daemon {
        std::string name;
        pid_t pid = -1;
    };

    pid_t spawn(const std::vector<std::string>& arguments, const std::string& logName,
                int inputFd = -1);
    bool startBus();
    void stop(Daemon& daemon, int signal);
    void stopTone();
    bool fail(const std::string& what);
    std::string getLogs() const;

    bool ready = false;
    std::string directory;
    std::map<std::string, std::string> clientEnvironment;
    Daemon bus;
    Daemon pipewire;
    Daemon wireplumber;
    Daemon pulse;
    Daemon player;
    Daemon tone;
    std::string failure;
};
