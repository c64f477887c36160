// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <alsa/asoundlib.h>

#include <string>

// MicManager owns the one audio input: the ALSA PCM "default", opened for
// capture as signed 16-bit little-endian, mono, interleaved.
//
// Each readBuffer() performs one blocking read of bufferSize frames into the
// block and appends the frames actually read to the sample ring. The ring is
// handed out in storage order: the oldest sample sits at writePosition, so a
// caller that needs time order starts reading there.
//
// Ownership: both arrays belong to the instance, are allocated zeroed in the
// constructor and are never resized or released; the pointers returned by
// getBuffer() and getTotalBuffer() stay valid for the instance's life.
//
// Threading: every call comes from the one user-interface thread. A read
// stalls that thread for one block (256 frames at 8000 Hz is 32 ms).
//
// Failure: an open or configure failure prints "Capture open error: " and
// ALSA's text on standard output and ends the process with status 1. A read
// overrun or suspend is recovered within the same call. A read error that
// recovery cannot mend marks the device as lost (isDeviceLost()); from then
// on readBuffer() leaves the ring alone and does not touch the device.
class MicManager
{
public:
    // bufferSize: frames per read, >= 0. totalBufferSize: ring capacity in
    // samples, > 0. sampleRate: Hz, > 0.
    MicManager(short bufferSize, int totalBufferSize, long sampleRate);

    void openDev();
    void setDev(int rate);
    void readBuffer();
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
    // True once a read failed in a way that recovery could not mend.
    bool isDeviceLost() const;
    // ALSA's text for the error that lost the device; empty while it is live.
    const std::string& getCaptureError() const;

    // Blocks of buffering asked of ALSA: enough headroom that a slow refresh
    // does not overrun the stream, and that a buffer holds whole reads.
    static constexpr long kLatencyBlocks = 4;

private:
    bool isRecoverable(long error) const;
    void markDeviceLost(long error);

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

    bool deviceLost = false;
    std::string captureError;
};
