// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <alsa/asoundlib.h>

#include <chrono>
#include <string>

// MicManager owns the one audio input: the ALSA PCM "default", opened for
// capture as signed 16-bit little-endian, mono, interleaved.
//
// Each readBuffer() takes what the device has ready, without waiting, and
// returns true when that completed a block of bufferSize frames, which it
// then appends to the sample ring. A block is never appended twice and
// never mixes sound from both sides of a break. The ring is handed out in
// storage order: the oldest sample sits at writePosition, so a caller that
// needs time order starts reading there.
//
// Ownership: both arrays belong to the instance, are allocated zeroed in the
// constructor and are never resized or released; the pointers returned by
// getBuffer() and getTotalBuffer() stay valid for the instance's life.
//
// Threading and blocking: every call comes from the one user-interface
// thread, and none waits for the device. The stream is opened and read in
// non-blocking mode; a suspended stream is resumed one try per call, and a
// lost one reopened at most once every kReopenInterval. (ALSA's file plugin
// reading a FIFO is the exception: it blocks inside its own read of the FIFO,
// and its open until the FIFO has a writer, whatever the mode. A sound
// server's plugin may also take a moment to connect in snd_pcm_open.)
//
// Failure: an open or configure failure in the constructor prints "Capture
// open error: " and ALSA's text on standard output and ends the process with
// status 1. An overrun is recovered at once, a suspend as soon as the device
// allows; both, like kSilenceTimeout without sound, leave a gap in the ring
// (hasGapInRing()), and the frames of a block begun before it are dropped.
// A read error that recovery cannot mend, or kFailedReadsToLoss failed reads
// in a row with no sound between them, loses the device (isDeviceLost()):
// the stream is closed, and from then on readBuffer() tries to open
// "default" again every kReopenInterval, with a fresh, zeroed ring once it
// opens.
class MicManager
{
public:
    // bufferSize: frames per read, >= 0. totalBufferSize: ring capacity in
    // samples, > 0. sampleRate: Hz, > 0.
    MicManager(short bufferSize, int totalBufferSize, long sampleRate);

    void openDev();
    void setDev(int rate);
    // True when a new block came and was appended to the ring; false when
    // the device has no whole block ready yet, or is lost.
    bool readBuffer();
    // Appends the whole block to the ring.
    void populateTotalBuffer();
    // Appends the first `frames` samples of the block, frames in [0, bufferSize].
    void populateTotalBuffer(long frames);
    short* getBuffer();
    short* getTotalBuffer();
    void closeDev();
    // Kept for the window's "&64" action: the block size never changes.
    void setBufferSize(int);

    // Ring index that receives the next sample, in [0, totalBufferSize).
    int getWritePosition() const;
    // True from a failure that recovery could not mend until "default"
    // opens again.
    bool isDeviceLost() const;
    // ALSA's text for the error that lost the device; empty while it is live.
    const std::string& getCaptureError() const;
    // True when the live device has delivered no sound for kSilenceTimeout
    // or longer, counted from the last frames, the first readBuffer() or the
    // reopen.
    bool isWithoutSound() const;
    // True from a break in the sound (an overrun, a suspend, a time without
    // sound) until the ring holds only sound captured after it. A fresh
    // ring, at the start or after a reopen, has no gap.
    bool hasGapInRing() const;

    // Blocks of buffering asked of ALSA: enough headroom that a slow refresh
    // does not overrun the stream, and that a buffer holds whole reads.
    static constexpr long kLatencyBlocks = 4;
    // Failed reads in a row, each recovered, that make the device lost: a
    // dead sound server fails every read while recovery reports success.
    static constexpr int kFailedReadsToLoss = 8;
    static constexpr std::chrono::milliseconds kSilenceTimeout{1000};
    static constexpr std::chrono::milliseconds kReopenInterval{1000};

private:
    using Clock = std::chrono::steady_clock;

    // The open and the configuration of openDev() and setDev(), without
    // ending the process; ALSA's result.
    int openStream();
    int configureStream(int rate);
    // Reads towards the block under way; true once it is whole.
    bool readFrames();
    // True when the stream may be read again at once.
    bool recoverFrom(long error);
    // True once the stream runs again.
    bool resumeSuspended();
    void markGap();
    void markDeviceLost(long error);
    void tryReopen();
    void restartRing();

    int writePosition;
    int status;
    int bufferSize;
    int totalBufferSize;
    long sampleRate;
    short* buffer;
    short* totalBuffer;
    const char* device;
    snd_pcm_t* handle;
    long framesRead;

    // Frames of the block under way already in `buffer`, in [0, bufferSize).
    long blockFrames = 0;
    int failedReads = 0;
    bool suspended = false;
    // Samples appended since the last gap, capped at totalBufferSize.
    int samplesSinceGap = 0;
    bool gapInRing = false;
    bool deviceLost = false;
    std::string captureError;
    // Zero until the first readBuffer().
    Clock::time_point lastSound;
    Clock::time_point lastOpenAttempt;
};
