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
    status = snd_pcm_open(&handle, device, SND_PCM_STREAM_CAPTURE, 0);
    if (status < 0)
        failOpen(status);
}

void MicManager::setDev(int rate)
{
    // ALSA picks the nearest buffer it can offer to this latency; four blocks
    // give a 1024-frame buffer with 256-frame periods at the program's sizes.
    const long latency = rate > 0 ? kLatencyBlocks * bufferSize * kMicrosecondsPerSecond / rate : 0;
    status = snd_pcm_set_params(handle, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                static_cast<unsigned>(rate), 1, static_cast<unsigned>(latency));
    if (status < 0)
        failOpen(status);
}

void MicManager::readBuffer()
{
    if (deviceLost)
        return;

    framesRead = snd_pcm_readi(handle, buffer, bufferSize);
    if (framesRead < 0 && isRecoverable(framesRead)) {
        const int recovered = snd_pcm_recover(handle, static_cast<int>(framesRead), 1);
        if (recovered < 0) {
            markDeviceLost(recovered);
            return;
        }
        // Read again so that this call still brings fresh sound.
        framesRead = snd_pcm_readi(handle, buffer, bufferSize);
    }

    if (framesRead < 0) {
        // A second overrun straight after recovery is left for the next call.
        if (framesRead != -EAGAIN && !isRecoverable(framesRead))
            markDeviceLost(framesRead);
        return;
    }
    populateTotalBuffer(framesRead);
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
    snd_pcm_close(handle);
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

bool MicManager::isRecoverable(long error) const
{
    return error == -EPIPE || error == -ESTRPIPE || error == -EINTR;
}

void MicManager::markDeviceLost(long error)
{
    deviceLost = true;
    captureError = snd_strerror(static_cast<int>(error));
}
