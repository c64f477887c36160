// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct CaptureChannel;
struct CaptureNotifier;

// MicManager owns the one audio input, the ALSA PCM "default", and the ring
// of the newest totalBufferSize samples that the window analyses.
//
// The window never waits on the sound stack. A sound server's ALSA plugin
// may block its caller inside any call, non-blocking mode or not (PulseAudio's
// can for good when the server dies; ALSA's file plugin blocks on a FIFO
// whose writer stalls), so every ALSA call is made on a capture thread that
// MicManager starts, and the window's thread makes none:
//
//   capture thread                               window's thread
//   CaptureReader: open, read, recover      ->   readBuffer(): one block,
//   whole blocks of bufferSize frames            appended to the ring
//            \__ BlockHandover (lock-free, one producer, one consumer) __/
//
// The thread reads what the device has ready, then sleeps on the device's
// poll descriptors until a period, a block, more waits (CaptureReader), and hands
// each whole block over, marked with the stream it came from and whether a
// break lies before it; when kHandoverBlocks wait unread it waits for room.
// Status (open, lost and why, when sound last came) passes through a small
// mutex that is never held across an ALSA call. The thread and the window
// share only that channel, held by both, so a thread given up outlives
// nothing it uses.
//
// A thread stuck inside one ALSA call (other than an open) for
// kStuckCallTimeout is given up: the device counts as lost ("The sound
// server does not answer" where the device is a sound server's, "The
// capture device does not answer" for any other, a FIFO or a plugin), told
// at once, before any block of the fresh thread that opens "default" again,
// and until that thread's sound comes. The stuck thread is neither joined
// nor cancelled; if its call ever returns it closes its own stream and ends
// without handing anything over. At most kMaxGivenUpThreads may be stuck at
// once; beyond that the capture stops trying and says so ("...; restart the
// tuner once it does"), until a stuck call returns: it then tries again as
// after any give-up. An open that does not answer (a hung sound
// server) is waited for rather than given up: a new open would hang beside
// it.
//
// A capture thread's life, held in its channel, is one of
//
//   Running --> Finished    the thread ends (asked to, or at its own end)
//   Running --> Abandoned   the window gives it up (a call stuck)
//
// and each change is one compare-exchange from Running, so exactly one side
// wins: the thread at its end, or the window when it gives the thread up.
// Only the window gives a thread up, from readBuffer(); only the window asks
// one to end (closeDev()). A thread given up counts as stuck, toward
// kMaxGivenUpThreads, from the window's give-up until the thread ends: the
// side that loses the compare-exchange undoes the count (the window when
// the thread ended just before, the thread when it was given up), so a
// stuck call that returns is no longer counted.
// A thread never touches MicManager itself, only its channel (and the
// notifier every thread shares): the hand-over, its status under the
// channel's mutex, a few atomics. Once Abandoned, a thread whose call
// returns touches only its own stream and the channel's life: it closes the
// stream, tells nothing (no block, no status, no notice) and ends.
//
// Start-up: the constructor waits up to kFirstOpenDeadline for the first
// open and configuration. If either fails within it, it prints "Capture open
// error: " and ALSA's text on standard output and ends the process with
// status 1. If the device has not answered by then, the constructor returns
// and isWaitingForDevice() is true until it does; a later failure is a loss.
//
// Breaks: an overrun, a suspend, kSilenceTimeout without sound, or frames
// that fall two blocks behind the clock or come two blocks ahead of it (a
// burst, FrameClock) leave a gap in the ring
// (hasGapInRing()) until the ring again holds only sound from after it.
// A lost device is reopened at most every kReopenInterval, and reading goes
// on with a fresh, zeroed ring.
//
// Ownership: the block and the ring belong to the instance, are allocated
// zeroed in the constructor and never resized; the pointers returned by
// getBuffer() and getTotalBuffer() stay valid for the instance's life. The
// ring is handed out in storage order: the oldest sample sits at
// writePosition.
//
// Threading: every public call comes from one thread, the window's.
class MicManager
{
public:
    // Where the capture takes the time from: the monotonic clock, or a
    // test's own, which may run ahead of it (never behind it).
    using NowFunction = std::chrono::steady_clock::time_point (*)();

    // How long the capture waits for what. The program keeps the values
    // below (kFirstOpenDeadline, ...); tests shorten them so that a stuck
    // call is given up in a fraction of a second. Every time the capture
    // counts (a stuck call, a silence, the next reopen, and the reader's
    // own) is on `now`; it sleeps on the system's time, so a clock that
    // jumps ahead ends a wait at the next wake, within kLongestWait of the
    // reader. The first open's deadline and the close's wait are the
    // system's.
    struct Timeouts {
        std::chrono::milliseconds firstOpenDeadline;
        std::chrono::milliseconds stuckCall;
        std::chrono::milliseconds reopenInterval;
        std::chrono::milliseconds silence;
        std::chrono::milliseconds closeWait;
        NowFunction now = &std::chrono::steady_clock::now;
    };
    static Timeouts getDefaultTimeouts();

    // bufferSize: frames per block, >= 0. totalBufferSize: ring capacity in
    // samples, > 0. sampleRate: Hz, > 0. Every timeout > 0.
    MicManager(short bufferSize, int totalBufferSize, long sampleRate);
    MicManager(short bufferSize, int totalBufferSize, long sampleRate, const Timeouts& timeouts);
    // Asks the capture thread to close its stream and end, and waits for it
    // at most kCloseWait.
    ~MicManager();

    MicManager(const MicManager&) = delete;
    MicManager& operator=(const MicManager&) = delete;

    // True when a new block came and was appended to the ring; false when no
    // whole block has come since the last call, or the device is lost or not
    // yet open. Never waits.
    bool readBuffer();
    // Appends the whole block to the ring.
    void populateTotalBuffer();
    // Appends the first `frames` samples of the block, frames in [0, bufferSize].
    void populateTotalBuffer(long frames);
    short* getBuffer();
    short* getTotalBuffer();
    // Stops the capture: the thread closes the stream and ends.
    void closeDev();
    // Kept for the window's "&64" action: the block size never changes.
    void setBufferSize(int);
    // `notify` is called on the capture thread each time a block is handed
    // over, the device's state changes or a time without sound begins, so
    // that the window can refresh without looking for blocks in between.
    // Blocks that leave a ring of one value as it was (digital silence, a
    // muted source) change nothing the window shows: they are told
    // kQuietNoticeBlocks at a time, so one call may stand for several
    // waiting blocks (getWaitingBlocks()). It must be quick and safe to call
    // from another thread (posting an event is). An empty function stops
    // the calls; once this returns, none is under way.
    void setBlockNotifier(std::function<void()> notify);
    // Whole blocks handed over and not yet taken by readBuffer().
    int getWaitingBlocks() const;

    // Ring index that receives the next sample, in [0, totalBufferSize).
    int getWritePosition() const;
    // True until the first open has answered, when it did not within
    // kFirstOpenDeadline.
    bool isWaitingForDevice() const;
    // True from a failure that recovery could not mend until "default"
    // opens again and gives sound, or stays open without failing for a
    // silence: a device that opens and fails again at once stays lost, with
    // the reason it was lost for.
    bool isDeviceLost() const;
    // Why the device was lost (ALSA's text, or that the sound server does not
    // answer); empty while it is live.
    const std::string& getCaptureError() const;
    // True when the open device has delivered no sound for kSilenceTimeout
    // or longer, counted from the last sound before any reopen (from the
    // first open when none came yet), and at once from the end of its input
    // (the same block again and again, or frames far ahead of the clock:
    // CaptureReader) until sound comes again.
    bool isWithoutSound() const;
    // True from a break in the sound until the ring holds only sound
    // captured after it. A fresh ring, at the start or after a reopen, has
    // no gap.
    bool hasGapInRing() const;

    static constexpr std::chrono::milliseconds kSilenceTimeout{1000};
    static constexpr std::chrono::milliseconds kReopenInterval{1000};
    static constexpr std::chrono::milliseconds kFirstOpenDeadline{2000};
    static constexpr std::chrono::milliseconds kStuckCallTimeout{3000};
    // How often the thread looks for frames on a device without poll
    // descriptors: often enough that at most a block gathers between two
    // reads (a plugin may hang on a read that finds more, see
    // docs/reliability.md), and less often once the device has been silent
    // for kSilenceTimeout.
    static constexpr std::chrono::milliseconds kPollInterval{10};
    static constexpr std::chrono::milliseconds kSilentPollInterval{25};
    static constexpr std::chrono::milliseconds kCloseWait{500};
    static constexpr int kHandoverBlocks = 8;
    static constexpr int kQuietNoticeBlocks = 4;
    // Quiet blocks are told before the hand-over fills: were it full first,
    // the thread would wait for room that the window, never told, would not
    // make.
    static_assert(2 * kQuietNoticeBlocks <= kHandoverBlocks,
                  "quiet blocks are told well before the hand-over is full");
    static constexpr int kMaxGivenUpThreads = 4;

private:
    void startCapture(std::chrono::steady_clock::time_point firstOpen);
    // True when it gave the capture thread up just now.
    bool superviseCapture();
    // False when the thread returned just before it was given up.
    bool giveUpCapture();
    // After a stop, true when it started a fresh thread just now.
    bool resumeAfterStop();
    // Takes the capture thread's news; true while the device counts as lost.
    bool takeStatus();
    // True when a device lost before, opened at `openedAt`, counts as back
    // without sound from it.
    bool isBackAfterLoss(std::chrono::steady_clock::time_point openedAt) const;
    void markGap();

    const Timeouts timeouts;
    int writePosition = 0;
    int bufferSize;
    int totalBufferSize;
    long sampleRate;
    short* buffer;
    short* totalBuffer;

    std::shared_ptr<CaptureChannel> channel;
    // Shared with every capture thread, given up or not.
    std::shared_ptr<CaptureNotifier> notifier;
    // Which opening of the device the ring holds sound from; 0 for none yet.
    unsigned stream = 0;
    // Samples appended since the last gap, capped at totalBufferSize.
    int samplesSinceGap = 0;
    bool gapInRing = false;
    bool waiting = false;
    bool deviceLost = false;
    // A thread was given up and no block has come since.
    bool unheardSinceGiveUp = false;
    // The device was lost and is not back yet (isBackAfterLoss()).
    bool lostUntilBack = false;
    // The capture stopped trying: too many threads are stuck.
    bool stopped = false;
    // The device of the last thread given up was a sound server's.
    bool serverDevice = false;
    std::string captureError;
};
