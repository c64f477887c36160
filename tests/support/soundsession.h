// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// What the private sound-server sessions of the tests (PipeWireSession,
// PulseAudioSession) share: a runtime directory and HOME of their own, a
// session D-Bus that activates nothing, the variables that put a client in
// the session, children started and stopped by process id, a tone played
// into the session's null sink by pacat at the real rate, and the failure
// text with the children's logs.
//
// Every child is killed by the kernel if the test dies first (it is started
// with PR_SET_PDEATHSIG), so nothing outlives a test. All calls come from
// the test's thread; waits are bounded.
class SoundSession
{
public:
    // Sample rate of the null sink and of the tone, in Hz.
    static constexpr int kRate = 8000;
    // The null sink's name; its monitor is "quorvella_tone.monitor".
    static constexpr const char* kSinkName = "quorvella_tone";

    SoundSession(const SoundSession&) = delete;
    SoundSession& operator=(const SoundSession&) = delete;

    // False when the directory or the bus could not be had.
    bool isReady() const { return ready; }

    // Plays a sine of `frequency` Hz and `amplitude` peak (of 32767) into
    // the null sink, replacing the tone that played before; true once the
    // server lists the stream.
    [[nodiscard]] bool playTone(double frequency, double amplitude = 16000);

    // Variables that put a client (the program, pactl) in this session.
    const std::map<std::string, std::string>& getClientEnvironment() const
    {
        return clientEnvironment;
    }
    // The session's runtime directory; removed with the session.
    const std::string& getDirectory() const { return directory; }

    // Runs a pulse client tool (pactl) in this session; its exit status, or
    // -1 when it could not run or took longer than `timeoutMs`.
    int runClient(const std::vector<std::string>& arguments, std::string* output = nullptr,
                  int timeoutMs = 5000);

    // What failed last, followed by the ends of the children's logs.
    const std::string& getFailure() const { return failure; }

protected:
    struct Child {
        std::string name;
        pid_t pid = -1;
    };

    // Long enough for a loaded machine (or a sanitized test run beside it),
    // short enough that a daemon that never comes up fails the test quickly.
    static constexpr int kStartTimeoutMs = 15000;

    // Makes the runtime directory "quorvella-`tag`-XXXXXX" with a HOME
    // inside, sets the variables every session shares (runtime directory,
    // HOME, bus, pulse socket, ALSA configuration file "alsa.conf" in the
    // directory, which the caller writes) and starts the bus.
    explicit SoundSession(const std::string& tag);
    // Stops the tone and the bus and removes the directory; a subclass
    // stops its own servers first.
    ~SoundSession();

    // Starts `arguments` (looked up on PATH) with the client environment
    // plus `extra`, output appended to `logName` in the directory, standard
    // input from `inputFd` or /dev/null, standard output to `outputFd` when
    // one is given; the child's pid or -1. The descriptors stay the caller's.
    pid_t spawn(const std::vector<std::string>& arguments, const std::string& logName,
                int inputFd = -1, const std::map<std::string, std::string>& extra = {},
                int outputFd = -1);
    // Sends `signal` to the child, waits for its end (a few seconds at most,
    // then SIGKILL) and reaps it.
    void stop(Child& child, int signal);
    // Stops the child (SIGSTOP) and returns once it is stopped: a server
    // that keeps its socket and answers nothing. resume() lets it go on.
    [[nodiscard]] bool hang(Child& child);
    void resume(Child& child);
    void stopTone();
    // pacat playing raw sound from its standard input into the null sink
    // with the tone's format and latency.
    static std::vector<std::string> getPlayerArguments(const std::string& clientName);
    // Waits until the pulse server answers `pactl info`.
    bool waitForPulseServer(const std::string& serverName);
    // Waits until the server names the null sink's monitor the default
    // source.
    bool waitForMonitorAsDefaultSource();
    // Sets `failure` and returns false.
    bool fail(const std::string& what);
    static void writeFile(const std::string& path, const std::string& text);
    static bool exists(const std::string& path);

    bool ready = false;
    std::string directory;
    std::string home;
    std::map<std::string, std::string> clientEnvironment;

private:
    bool startBus();
    std::string getLogs() const;

    std::vector<std::string> logNames;
    Child bus;
    Child player;
    Child tone;
    std::string failure;
};
