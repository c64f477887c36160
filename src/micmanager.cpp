// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "micmanager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr long kMicrosecondsPerSecond = 1000000;

[[noreturn]] void failOpen(int status)
{
    std::printf("Capture open error: %s\n", snd_strerror(status));
    std::fflush(stdout);
    std::exit(1);
}
} // namespace

MicManager::MicManager(short bufferSize, int totalBufferSize, long sampleRate)
    : writePosition(0), status(0), bufferSize(bufferSize), totalBufferSize(totalBufferSize),
      sampleRate(sampleRate), buffer(new short[std::max(0, int(bufferSize))]()),
      totalBuffer(new short[std::max(0, totalBufferSize)]()), device("default"), handle(nullptr),
      framesRead(0)
{
    openDev();
    setDev(static_cast<int>(this->sampleRate));
}

void MicManager::openDev()
{
    // Non-blocking from the open on: a sound server that is slow to start a
    // stream must not hold the window.
    status = openStream();
    if (status < 0)
        failOpen(status);
}

int MicManager::openStream()
{
    return snd_pcm_open(&handle, device, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
}

void MicManager::setDev(int rate)
{
    status = configureStream(rate);
    if (status < 0)
        failOpen(status);
}

int MicManager::configureStream(int rate)
{
    // ALSA picks the nearest buffer it can offer to this latency; four blocks
    // give a 1024-frame buffer with 256-frame periods at the program's sizes.
    const long latency = rate > 0 ? kLatencyBlocks * bufferSize * kMicrosecondsPerSecond / rate : 0;
    return snd_pcm_set_params(handle, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                              static_cast<unsigned>(rate), 1, static_cast<unsigned>(latency));
}

bool MicManager::readBuffer()
{
    if (deviceLost) {
        tryReopen();
        if (deviceLost)
            return false;
    }
    // The time without sound counts from the first read: a slow start of
    // the window is no silence of the device.
    if (lastSound == Clock::time_point())
        lastSound = Clock::now();
    if (Clock::now() - lastSound >= kSilenceTimeout)
        markGap();
    if (bufferSize <= 0)
        return false;
    if (suspended && !resumeSuspended())
        return false;
    if (!readFrames())
        return false;

    blockFrames = 0;
    populateTotalBuffer(bufferSize);
    samplesSinceGap = std::min(totalBufferSize, samplesSinceGap + bufferSize);
    if (samplesSinceGap >= totalBufferSize)
        gapInRing = false;
    return true;
}

bool MicManager::readFrames()
{
    // A second try follows a recovery: after an overrun the stream may
    // already hold fresh sound.
    for (int attempt = 0; attempt < 2; ++attempt) {
        framesRead = snd_pcm_readi(handle, buffer + blockFrames, bufferSize - blockFrames);
        if (framesRead >= 0)
            break;
        if (framesRead == -EAGAIN || !recoverFrom(framesRead))
            return false;
    }
    if (framesRead <= 0)
        return false;
    failedReads = 0;
    lastSound = Clock::now();
    blockFrames += framesRead;
    return blockFrames >= bufferSize;
}

bool MicManager::recoverFrom(long error)
{
    if (error == -EINTR)
        return true; // a signal interrupted the read; nothing was lost
    if (error != -EPIPE && error != -ESTRPIPE) {
        markDeviceLost(error);
        return false;
    }
    if (++failedReads >= kFailedReadsToLoss) {
        markDeviceLost(error);
        return false;
    }
    markGap();
    if (error == -ESTRPIPE) {
        suspended = true;
        return resumeSuspended();
    }
    const int recovered = snd_pcm_recover(handle, static_cast<int>(error), 1);
    if (recovered < 0) {
        markDeviceLost(recovered);
        return false;
    }
    return true;
}

bool MicManager::resumeSuspended()
{
    // One try per call: snd_pcm_recover would retry the resume, a second at
    // a time, for as long as the suspend lasts.
    const int resumed = snd_pcm_resume(handle);
    if (resumed == -EAGAIN)
        return false;
    suspended = false;
    if (resumed < 0) {
        // The device cannot resume in place: start the stream afresh.
        const int prepared = snd_pcm_prepare(handle);
        if (prepared < 0) {
            markDeviceLost(prepared);
            return false;
        }
    }
    return true;
}

void MicManager::markGap()
{
    gapInRing = true;
    samplesSinceGap = 0;
    // The part of a block read before the break would join it to what follows.
    blockFrames = 0;
}

void MicManager::markDeviceLost(long error)
{
    deviceLost = true;
    captureError = snd_strerror(static_cast<int>(error));
    closeDev();
    lastOpenAttempt = Clock::now();
}

void MicManager::tryReopen()
{
    const Clock::time_point now = Clock::now();
    if (now - lastOpenAttempt < kReopenInterval)
        return;
    lastOpenAttempt = now;
    if (openStream() < 0) {
        handle = nullptr;
        return;
    }
    if (configureStream(static_cast<int>(sampleRate)) < 0) {
        closeDev();
        return;
    }
    deviceLost = false;
    captureError.clear();
    restartRing();
    lastSound = now;
}

void MicManager::restartRing()
{
    std::fill(buffer, buffer + std::max(0, bufferSize), short(0));
    std::fill(totalBuffer, totalBuffer + std::max(0, totalBufferSize), short(0));
    writePosition = 0;
    blockFrames = 0;
    failedReads = 0;
    suspended = false;
    samplesSinceGap = 0;
    gapInRing = false;
}

void MicManager::populateTotalBuffer()
{
    populateTotalBuffer(bufferSize);
}

void MicManager::populateTotalBuffer(long frames)
{
    if (frames <= 0 || totalBufferSize <= 0)
        return;
    frames = std::min<long>(frames, bufferSize);
    for (long k = 0; k < frames; ++k) {
        totalBuffer[writePosition] = buffer[k];
        writePosition = (writePosition + 1) % totalBufferSize;
    }
}

short* MicManager::getBuffer()
{
    return buffer;
}

short* MicManager::getTotalBuffer()
{
    return totalBuffer;
}

void MicManager::closeDev()
{
    if (handle)
        snd_pcm_close(handle);
    handle = nullptr;
}

void MicManager::setBufferSize(int) {}

int MicManager::getWritePosition() const
{
    return writePosition;
}

bool MicManager::isDeviceLost() const
{
    return deviceLost;
}

const std::string& MicManager::getCaptureError() const
{
    return captureError;
}

bool MicManager::isWithoutSound() const
{
    return !deviceLost && lastSound != Clock::time_point() &&
           Clock::now() - lastSound >= kSilenceTimeout;
}

bool MicManager::hasGapInRing() const
{
    return gapInRing;
}
