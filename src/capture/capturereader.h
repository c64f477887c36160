// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "capture/frameclock.h"
#include "capture/inputenddetector.h"

#include <alsa/asoundlib.h>

#include <poll.h>

#include <algorithm>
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
// The end of the input (InputEndDetector: the same block again and again,
// or frames far ahead of the clock, as ALSA's file plugin gives past the end
// of a file or of a FIFO whose writer has gone) is no sound: the block that
// shows it is dropped, and isInputEnded() is true. The stream is then read
// only as fast as the clock allows, at most a second of frames a call, and
// dropped, until it falls dry or a read has to wait for its frames: sound
// again, after a break.
//
// Recovery never waits either: an overrun is recovered at once, a suspended
// stream is resumed one try per call. A read error that recovery cannot
// mend, or kFailedReadsToLoss failed reads in a row with no sound between
// them (a dead sound server fails every read while its recovery reports
// success), loses the stream: it is closed, and readBlock() says Lost.
//
// Waiting: waitForFrames() sleeps on the device's own poll descriptors
// until getWakeFrames() frames wait to be read, so that a reader wakes for
// sound rather than on a clock. The stream is set up for the whole system,
// the sound server the device may stand for included (getPeriodFrames()):
// periods of a whole block, and a reader woken at a period, the avail_min
// ALSA grants. Each wake reads the device dry, so no fragment is left half
// read between wakes (what hangs PulseAudio's plugin as its server dies,
// docs/reliability.md). A device that offers no poll descriptors, or will
// not take that avail_min, is looked at again after a pause instead.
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

    enum class Wake {
        Frames, // the device has frames to read, or an error the next read meets
        Asked,  // the wake descriptor became readable
        Timeout,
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
    // Configures the open stream for `rate` Hz (resampled if need be), with
    // kLatencyBlocks blocks of buffer in periods of getPeriodFrames(); ALSA's
    // result (< 0 fails). A device that does not take an avail_min of the
    // period it granted is still configured, and is waited for with pauses.
    int setDev(int rate);
    void closeDev();
    bool isOpen() const { return handle != nullptr; }
    // True when the open stream is a sound server's (PulseAudio's,
    // PipeWire's or JACK's plugin), found at the open from ALSA's own
    // description of the stream; false for any other, or when closed.
    bool isServerDevice() const { return serverDevice; }

    Outcome readBlock();
    // The block that the last Block outcome completed, blockFrames samples.
    const short* getBlock() const { return block.data(); }
    // True when that block follows a break in the sound.
    bool isAfterBreak() const { return blockAfterBreak; }
    // The ALSA error that lost the stream.
    int getError() const { return error; }
    // When frames last came, or the stream was opened.
    Clock::time_point getLastFrames() const { return lastFrames; }
    // True from the end of the input until sound comes again.
    bool isInputEnded() const { return inputEnded; }
    // Call when the caller stopped reading for a while for its own reasons
    // (the window was behind): what the device gathered meanwhile comes at
    // once, and is no sign of the input's end.
    void noteCallerPaused() { inputEnd.restartAfterPause(now()); }

    // Call after a Dry outcome. Waits until the device has something to
    // read, `wakeFd` (a descriptor the caller signals, never read here; -1
    // for none) is readable, or the time for the reader's own checks has
    // come: the silence after the last frames while they are recent,
    // else kLongestWait. Without usable poll descriptors (see
    // isWaitingOnDevice()), on a suspended stream, past the end of the
    // input (isInputEnded()), and from a wake for
    // frames that the next read did not find (a plugin whose descriptor
    // stays ready) until frames come again, it waits `pause` instead,
    // ending early for `wakeFd` alike. A descriptor that stirs with fewer
    // than getWakeFrames() frames to read is not polled again at once: the
    // wait sleeps for the time the rest takes at the stream's rate and then
    // ends for frames if any have come; when none have, it sleeps longer
    // each time (from the second on, twice as long, up to kLongestWait) until
    // frames come. Nothing is read here. Returns why it returned.
    Wake waitForFrames(int wakeFd, Clock::duration pause);
    // True when the open stream is waited for on its own poll descriptors.
    bool isWaitingOnDevice() const { return !deviceFds.empty(); }

    // Blocks of buffering asked of ALSA: enough headroom that a late read
    // does not overrun the stream, and that a buffer holds whole reads.
    static constexpr long kLatencyBlocks = 4;
    static constexpr int kFailedReadsToLoss = 8;
    static constexpr std::chrono::milliseconds kSilenceTimeout{1000};
    // A shortfall against the clock of this many blocks is a break.
    static constexpr long kBreakBlocks = 2;
    // The longest wait for frames: how late the reader may see that the
    // device has fallen silent, and what a device that gives nothing
    // costs, four wake-ups a second.
    static constexpr std::chrono::milliseconds kLongestWait{250};
    // Frames that wake a waiting reader: the avail_min ALSA granted for the
    // open stream, a period; a block before the first configuration.
    int getWakeFrames() const { return wakeFrames; }
    // The period asked of ALSA for blocks of `blockFrames`: a whole block,
    // on every route. A sound server's plugin sets the server's cycle from
    // it: PipeWire's asks its graph for a cycle of avail_min (which ALSA
    // never lets under a period), PulseAudio's for fragments of a period,
    // and the server then runs as often as its shortest client asks, every
    // other program's sound included. A shorter period costs the whole
    // system more cycles than a block needs (half a block doubled
    // PipeWire's); a longer one would hold each block back. On PipeWire a
    // block is also the longest wake level that still wakes the reader
    // from the device as each block comes: its plugin tells a poller only
    // when a cycle lifts what waits over avail_min, so a level above one
    // cycle's frames would wake it every second cycle at best.
    static long getPeriodFrames(int blockFrames) { return blockFrames; }
    // The sleep after the device's descriptors stirred with `waiting`
    // frames to read, fewer than `wakeFrames`, at `sampleRate` Hz: the time
    // the rest takes to come; with nothing at all, after `idleStirs` such
    // sleeps since frames last came, the time of `wakeFrames` for the
    // first two, and each later one twice the one before, at most
    // kLongestWait.
    static Clock::duration getRestAfterStir(long waiting, int idleStirs, int wakeFrames,
                                            long sampleRate);

private:
    // True when the stream may be read again at once.
    bool recoverFrom(long failure);
    // True once the stream runs again.
    bool resumeSuspended();
    void markBreak();
    void markLost(long failure);
    void markInputEnded();
    // Past the end of the input, the stream was read dry, or a read waited
    // for its frames (`framesCame`): a device that keeps the clock again.
    void markInputBack(bool framesCame);
    // readBlock() past the end of the input.
    Outcome readPastEnd();
    // True when ALSA describes the open stream as a sound server's.
    bool isServerStream() const;
    int setHardware(int rate);
    // getPeriodFrames(), at least one frame: the period asked of ALSA, and
    // the wake level where ALSA grants none.
    long getLeastPeriodFrames() const { return std::max(1L, getPeriodFrames(blockFrames)); }
    // Asks ALSA to wake a poller once a period waits, keeps what it granted
    // as getWakeFrames(), and takes the stream's poll descriptors; none when
    // either fails.
    void prepareWaiting();
    // Waits on the device's descriptors until `deadline`.
    Wake waitOnDevice(int wakeFd, Clock::time_point deadline);
    // How long to sleep after the descriptors stirred with `waiting`
    // frames, fewer than getWakeFrames(), to read.
    Clock::duration getRestAfterStir(long waiting) const
    {
        return getRestAfterStir(waiting, idleStirs, getWakeFrames(), sampleRate);
    }
    // Waits on `wakeFd` alone (none when -1) until `deadline`.
    Wake sleepUntil(int wakeFd, Clock::time_point deadline);
    // Waits in poll() on `count` device descriptors at `fds`, then the wake
    // descriptor, until `deadline`; Frames when a device descriptor stirred.
    Wake pollUntil(pollfd* fds, int count, int wakeFd, Clock::time_point deadline);

    const int blockFrames;
    const long sampleRate;
    const std::chrono::milliseconds silence;
    const NowFunction now;
    snd_pcm_t* handle = nullptr;
    // Frames that wake a waiting reader, > 0.
    int wakeFrames;
    bool serverDevice = false;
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
    InputEndDetector inputEnd;
    bool inputEnded = false;
    // When the stream was last read past the end of the input.
    Clock::time_point pastEndReadAt;
    // The stream's poll descriptors, then one slot for the caller's wake
    // descriptor; empty when the stream is waited for with pauses.
    std::vector<pollfd> deviceFds;
    // The last wait ended for frames, and no read has taken any since.
    bool wokeForFrames = false;
    // A wait ended for frames that no read found; none have come since.
    bool readyWithoutFrames = false;
    // Sleeps after a stir with nothing to read, since frames last came.
    int idleStirs = 0;
};
