// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "soundsession.h"

// A private PulseAudio session for one test, the sound stack of desktops
// without PipeWire: a session D-Bus and one pulseaudio daemon in a runtime
// directory of its own, a null sink whose monitor is the default source, and
// a tone played into that sink by pacat at the real rate. ALSA's "default"
// PCM is ALSA's pulse plugin (libasound2-plugins), through a configuration
// of the session's own, so the machine's sound setup plays no part.
//
// The daemon is Debian's, unpacked into the build tree by
// tests/support/fetch-pulseaudio.sh (ctest runs it first) rather than installed,
// and started with no default script: only the native protocol on the
// session's socket (anonymous clients: the socket is in the private runtime
// directory), the null sink and the default source. Clients do not autospawn
// a server of their own when it is gone, so a test that stops it sees it
// gone.
//
// Every process is a child of the test, stopped by its process id when the
// session ends, and killed by the kernel if the test dies first. Nothing is
// shared with other sessions, so tests may run side by side. Calls come from
// the test's thread; waits are bounded; a step that fails returns false and
// getFailure() says what happened, with the daemon's log.
class PulseAudioSession : public SoundSession
{
public:
    // True when the unpacked daemon is there.
    static bool isInstalled();
    // Why it is not, for a test's skip message.
    static std::string getUnavailableReason();

    // Makes the runtime directory and starts the session bus.
    PulseAudioSession();
    ~PulseAudioSession();

    // Starts pulseaudio and waits until it answers with the null sink's
    // monitor as the default source and that monitor delivers sound (about
    // 2 s: a new null sink's first block is that long). Again after
    // stopServers(), a new daemon on the same socket. Beside the tone, the
    // sink always plays a silent stream of the tone's latency (pacat, client
    // "quorvella-test-silence"), so that it renders in short blocks.
    [[nodiscard]] bool startServers();
    // Sends `signal` to the daemon (SIGTERM, a clean stop as `pulseaudio -k`
    // does it, or SIGKILL, a crash), waits for its end and stops the tone,
    // which cannot go on without it.
    void stopServers(int signal);
    // Stops the daemon (SIGSTOP) and returns once it is stopped: it keeps
    // its socket and answers nothing, a hung server. resumeServer() lets it
    // go on (SIGCONT). stopServers() works on a hung daemon too.
    [[nodiscard]] bool hangServer();
    void resumeServer();

    // The daemon's process id, or -1 when it is not running.
    pid_t getServerPid() const { return daemon.pid; }

private:
    Child daemon;
    Child keeper;
};
