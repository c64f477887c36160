// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "capture/frameclock.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <vector>

// One opening of the capture device: the ALSA PCM "default", for capture as
// signed 16-bit little-endian, mono, interleaved, read in whole blocks.
//
// readBlock() takes what the device has ready, without waiting for it, until
// a block of blockFrames frames is complete or the device has nothing more.
// A block never mixes sound from both sides of a break: an overrun, a
// suspend, kSilenceTimeout without frames, or frames that fell two blocks or
// more behind the clock or came as far ahead of it (FrameClock) drop the
// part of a block read before it, and the next whole block says it follows
// a break.
//
// Recovery never waits either: an overrun is recovered at once, a suspended
// stream is resumed one try per call. A read error that recovery cannot
// mend, or kFailedReadsToLoss failed reads in a row with no sound between
// them (a dead sound server fails every read while its recovery reports
// success), loses the stream: it is closed, and readBlock() says Lost.
//
// Threading: every call comes from one thread at a time, the capture
// thread in the program. ALSA's file plugin reading a FIFO blocks inside its
// own read whatever the mode, and a sound server's plugin may block in any
// call; only the thread that made the call waits.
class CaptureReader
{
public:
    using Clock = std::chrono::steady_clock;
    // Where the reader takes the time from: the monotonic clock, or a
    // test's own.
    using NowFunction = Clock::time_point (*)();

    enum class Outcome {
        Block, // a whole block is in getBlock()
        Dry,   // nothing more to read just now; call again later
        Lost,  // the stream failed for good and is closed; getError() says why
    };

    // blockFrames: frames per block, > 0. sampleRate: Hz, > 0. silence: the
    // time without frames that is a break, > 0 (tests shorten it). now: the
    // clock, never null.
    CaptureReader(int blockFrames, long sampleRate,
                  std::chrono::milliseconds silence = kSilenceTimeout,
                  NowFunction now = &Clock::now);
    ~CaptureReader();

    CaptureReader(const CaptureReader&) = delete;
    CaptureReader& operator=(const CaptureReader&) = delete;

    // Opens "default" for capture, non-blocking; ALSA's result (< 0 fails).
    int openDev();
    // Configures the open stream for `rate` Hz; ALSA's result (< 0 fails).
    int setDev(int rate);
    void closeDev();
    bool isOpen() const { return handle != nullptr; }

    Outcome readBlock();
    // The block that the last Block outcome completed, blockFrames samples.
    const short* getBlock() const { return block.data(); }
    // True when that block follows a break in the sound.
    bool isAfterBreak() const { return blockAfterBreak; }
    // The ALSA error that lost the stream.
    int getError() const { return error; }
    // When frames last came, or the stream was opened.
    Clock::time_point getLastFrames() const { return lastFrames; }

    // Blocks of buffering asked of ALSA: enough headroom that a late read
    // does not overrun the stream, and that a buffer holds whole reads.
    static constexpr long kLatencyBlocks = 4;
    static constexpr int kFailedReadsToLoss = 8;
    static constexpr std::chrono::milliseconds kSilenceTimeout{1000};
    // A shortfall against the clock of this many blocks is a break.
    static constexpr long kBreakBlocks = 2;

private:
    // True when the stream may be read again at once.
    bool recoverFrom(long failure);
    // True once the stream runs again.
    bool resumeSuspended();
    void markBreak();
    void markLost(long failure);

    const int blockFrames;
    const long sampleRate;
    const std::chrono::milliseconds silence;
    const NowFunction now;
    snd_pcm_t* handle = nullptr;
    std::vector<short> block;
    // Frames of the block under way, in [0, blockFrames).
    int filled = 0;
    int failedReads = 0;
    bool suspended = false;
    bool breakPending = false;
    bool blockAfterBreak = false;
    bool silent = false;
    int error = 0;
    Clock::time_point lastFrames;
    FrameClock frameClock;
};
