// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

// A pause in the writing: after `afterBlock` blocks, nothing for
// `milliseconds`. With `dropsSound` the sound of the pause is lost, as when a
// sound server drops what it could not deliver: the writer goes on with the
// samples that follow it in time.
// With `catchesUp` the sound of the pause is kept and, once the pause is
// over, written kCatchUpSpeed times faster than the real rate until the
// writer is back on time: a burst, as a sound server delivers what it
// queued while it was stopped. Paced so, and not as fast as the FIFO takes
// it, the burst leaves a reader polling every 10 ms moments when it has
// read everything, as a server's plugin does, however slow the reader.
constexpr long kCatchUpSpeed = 4;
struct FeedStall {
    std::size_t afterBlock;
    int milliseconds;
    bool dropsSound = false;
    bool catchesUp = false;
};

// Writes `samples` to the FIFO at `path` at the real rate, 256 frames every
// 32 ms, pausing where `stalls` say, until the samples run out or `stop` is
// set. Waits for a reader first. The FIFO holds at most eight blocks, so a
// slow reader slows the writer instead of gathering a backlog that would
// hide a pause. Sets `*written` (when given) after the last block. With
// `closeAtEnd` it then closes the FIFO, and a reader sees its device go
// away; otherwise it holds the FIFO open, silent, until `stop`. Returns the
// blocks written.
std::size_t feedPaced(const std::string& path, const std::vector<short>& samples,
                      const std::vector<FeedStall>& stalls, const std::atomic<bool>& stop,
                      bool closeAtEnd, std::atomic<bool>* written = nullptr);

// Points ALSA's "default" PCM at a FIFO behind the "quorvellapaced" test
// plugin, for the life of the object, and feeds it from a thread. The FIFO
// stays open after the last block, so the device falls silent rather than
// vanishing, until the object dies (or is closed then, End::Close).
class PacedFifo
{
public:
    // What stands between "default" and the FIFO: the test plugin, which
    // never blocks, or ALSA's own file plugin, as the demo mode uses it,
    // which blocks in its read of the FIFO while the writer pauses.
    enum class Reader { PacedPlugin, FilePlugin };

    // After the last block the writer holds the FIFO open, silent, or
    // closes it, as the demo's writer does when it exits.
    enum class End { Hold, Close };

    PacedFifo(std::vector<short> samples, std::vector<FeedStall> stalls = {},
              Reader reader = Reader::PacedPlugin, End end = End::Hold);
    ~PacedFifo();

    PacedFifo(const PacedFifo&) = delete;
    PacedFifo& operator=(const PacedFifo&) = delete;

    const std::string& getConfigPath() const { return configPath; }
    // Blocks until every sample has been written; false if that took
    // longer than `timeoutSeconds` (no reader came, say).
    bool waitUntilWritten(int timeoutSeconds = 60);

private:
    std::string directory;
    std::string configPath;
    std::atomic<bool> stop{false};
    std::atomic<bool> written{false};
    std::thread writer;
};

// The ALSA configuration text for a "default" PCM on the FIFO at `fifo`.
std::string getPacedConfig(const std::string& fifo);
