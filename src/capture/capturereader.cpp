// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "capture/capturereader.h"

#include <cerrno>

namespace {
constexpr long kMicrosecondsPerSecond = 1000000;
} // namespace

CaptureReader::CaptureReader(int blockFrames, long sampleRate, std::chrono::milliseconds silence,
                             NowFunction now)
    : blockFrames(blockFrames), sampleRate(sampleRate), silence(silence), now(now),
      block(std::size_t(blockFrames > 0 ? blockFrames : 0)),
      frameClock(sampleRate, kBreakBlocks * blockFrames)
{}

CaptureReader::~CaptureReader()
{
    closeDev();
}

int CaptureReader::openDev()
{
    // Non-blocking from the open on: no read waits for the device.
    const int opened = snd_pcm_open(&handle, "default", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (opened < 0) {
        handle = nullptr;
        return opened;
    }
    const Clock::time_point openedAt = now();
    lastFrames = openedAt;
    frameClock.restart(openedAt);
    filled = 0;
    failedReads = 0;
    suspended = false;
    breakPending = false;
    silent = false;
    error = 0;
    return opened;
}

int CaptureReader::setDev(int rate)
{
    // ALSA picks the nearest buffer it can offer to this latency; four blocks
    // give a 1024-frame buffer with 256-frame periods at the program's sizes.
    const long latency =
        rate > 0 ? kLatencyBlocks * blockFrames * kMicrosecondsPerSecond / rate : 0;
    return snd_pcm_set_params(handle, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                              static_cast<unsigned>(rate), 1, static_cast<unsigned>(latency));
}

void CaptureReader::closeDev()
{
    if (handle)
        snd_pcm_close(handle);
    handle = nullptr;
}

CaptureReader::Outcome CaptureReader::readBlock()
{
    if (!handle)
        return Outcome::Lost;
    if (blockFrames <= 0)
        return Outcome::Dry; // a block of no frames never completes
    if (!silent && now() - lastFrames >= silence) {
        silent = true;
        markBreak();
    }
    if (suspended && !resumeSuspended())
        return handle ? Outcome::Dry : Outcome::Lost;

    while (filled < blockFrames) {
        const snd_pcm_sframes_t got =
            snd_pcm_readi(handle, block.data() + filled, snd_pcm_uframes_t(blockFrames - filled));
        if (got == -EAGAIN || got == 0) {
            if (frameClock.isBreakWhenDry(now()))
                markBreak();
            return Outcome::Dry;
        }
        if (got < 0) {
            if (!recoverFrom(got))
                return handle ? Outcome::Dry : Outcome::Lost;
            continue;
        }
        const Clock::time_point came = now();
        if (silent) {
            // The count against the clock starts again with the sound.
            silent = false;
            frameClock.restart(came);
        }
        failedReads = 0;
        lastFrames = came;
        frameClock.addFrames(got);
        filled += int(got);
    }
    filled = 0;
    blockAfterBreak = breakPending;
    breakPending = false;
    return Outcome::Block;
}

bool CaptureReader::recoverFrom(long failure)
{
    if (failure == -EINTR)
        return true; // a signal interrupted the read; nothing was lost
    if (failure != -EPIPE && failure != -ESTRPIPE) {
        markLost(failure);
        return false;
    }
    if (++failedReads >= kFailedReadsToLoss) {
        markLost(failure);
        return false;
    }
    markBreak();
    frameClock.restart(now());
    if (failure == -ESTRPIPE) {
        suspended = true;
        return resumeSuspended();
    }
    const int recovered = snd_pcm_recover(handle, static_cast<int>(failure), 1);
    if (recovered < 0) {
        markLost(recovered);
        return false;
    }
    return true;
}

bool CaptureReader::resumeSuspended()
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
            markLost(prepared);
            return false;
        }
    }
    frameClock.restart(now());
    return true;
}

void CaptureReader::markBreak()
{
    breakPending = true;
    // The part of a block read before the break would join it to what follows.
    filled = 0;
}

void CaptureReader::markLost(long failure)
{
    error = static_cast<int>(failure);
    closeDev();
}
