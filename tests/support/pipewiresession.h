// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "soundsession.h"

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
class PipeWireSession : public SoundSession
{
public:
    // True when the pipewire daemon is on PATH; a machine without it has no
    // PipeWire to test against.
    static bool isInstalled();
    // Why it is not, for a test's skip message.
    static std::string getUnavailableReason() { return "pipewire is not installed"; }

    // Makes the runtime directory and starts the session bus.
    PipeWireSession();
    ~PipeWireSession();

    // Starts pipewire, wireplumber and pipewire-pulse, waits until the pulse
    // server answers, then loads the null sink and makes its monitor the
    // default source.
    [[nodiscard]] bool startServers();
    // Sends `signal` to the pipewire daemon, waits for it to end, and stops
    // the tone, wireplumber and pipewire-pulse, which cannot go on without it.
    void stopServers(int signal);

    // Stops the pipewire daemon (SIGSTOP) and returns once it is stopped: a
    // server that hangs for a while and keeps its clients. resumeServer()
    // lets it go on (SIGCONT).
    [[nodiscard]] bool hangServer() { return hang(pipewire); }
    void resumeServer() { resume(pipewire); }

private:
    Child pipewire;
    Child wireplumber;
    Child pulse;
};
