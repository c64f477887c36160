// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "capture/capturereader.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

namespace {

// poll()'s timeout for the time left until `deadline`, rounded up so that a
// wait never ends just short of it and spins.
int getPollTimeout(CaptureReader::Clock::time_point deadline)
{
    const auto left = deadline - CaptureReader::Clock::now();
    if (left <= CaptureReader::Clock::duration::zero())
        return 0;
    return int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}
} // namespace

CaptureReader::CaptureReader(int blockFrames, long sampleRate, std::chrono::milliseconds silence,
                             NowFunction now)
    : blockFrames(blockFrames), sampleRate(sampleRate), silence(silence), now(now),
      wakeFrames(int(getLeastPeriodFrames())),
      block(std::size_t(blockFrames > 0 ? blockFrames : 0)),
      frameClock(sampleRate, kBreakBlocks * blockFrames), inputEnd(sampleRate, blockFrames)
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
    serverDevice = isServerStream();
    const Clock::time_point openedAt = now();
    lastFrames = openedAt;
    frameClock.restart(openedAt);
    inputEnd.restartAtGap(openedAt);
    inputEnded = false;
    filled = 0;
    failedReads = 0;
    suspended = false;
    breakPending = false;
    silent = false;
    error = 0;
    deviceFds.clear();
    wokeForFrames = false;
    readyWithoutFrames = false;
    idleStirs = 0;
    return opened;
}

bool CaptureReader::isServerStream() const
{
    // A server's plugin names its server in its description, "ALSA <->
    // PipeWire PCM I/O Plugin"; a chain of plugins describes each in turn.
    snd_output_t* output = nullptr;
    if (snd_output_buffer_open(&output) < 0)
        return false;
    bool server = false;
    if (snd_pcm_dump(handle, output) == 0) {
        char* text = nullptr;
        const std::size_t size = snd_output_buffer_string(output, &text);
        const std::string description(text ? text : "", text ? size : 0);
        for (const char* name : {"<-> PulseAudio ", "<-> PipeWire ", "<-> JACK "})
            server = server || description.find(name) != std::string::npos;
    }
    snd_output_close(output);
    return server;
}

int CaptureReader::setDev(int rate)
{
    const int set = setHardware(rate);
    if (set == 0)
        prepareWaiting();
    return set;
}

int CaptureReader::setHardware(int rate)
{
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    int result = snd_pcm_hw_params_any(handle, params);
    if (result < 0)
        return result;
    unsigned granted = rate > 0 ? static_cast<unsigned>(rate) : 0;
    if ((result = snd_pcm_hw_params_set_rate_resample(handle, params, 1)) < 0 ||
        (result = snd_pcm_hw_params_set_access(handle, params, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (result = snd_pcm_hw_params_set_format(handle, params, SND_PCM_FORMAT_S16_LE)) < 0 ||
        (result = snd_pcm_hw_params_set_channels(handle, params, 1)) < 0 ||
        (result = snd_pcm_hw_params_set_rate_near(handle, params, &granted, nullptr)) < 0)
        return result;
    if (rate <= 0 || granted != static_cast<unsigned>(rate))
        return -EINVAL; // resampling allowed, and still not this rate
    // Four blocks of buffer, the nearest ALSA can offer, in periods of
    // getPeriodFrames(): ALSA wakes a poller no sooner than a period has come.
    snd_pcm_uframes_t buffer = snd_pcm_uframes_t(kLatencyBlocks * blockFrames);
    snd_pcm_uframes_t period = snd_pcm_uframes_t(getLeastPeriodFrames());
    if ((result = snd_pcm_hw_params_set_buffer_size_near(handle, params, &buffer)) < 0 ||
        (result = snd_pcm_hw_params_set_period_size_near(handle, params, &period, nullptr)) < 0)
        return result;
    return snd_pcm_hw_params(handle, params);
}

void CaptureReader::prepareWaiting()
{
    deviceFds.clear();
    wakeFrames = int(getLeastPeriodFrames());
    snd_pcm_sw_params_t* params = nullptr;
    if (snd_pcm_sw_params_malloc(&params) < 0)
        return;
    // Woken at a period, as ALSA grants it: the server's cycle follows it
    // (getPeriodFrames()).
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t granted = 0;
    const bool woken = snd_pcm_get_params(handle, &buffer, &period) == 0 && period > 0 &&
                       snd_pcm_sw_params_current(handle, params) == 0 &&
                       snd_pcm_sw_params_set_avail_min(handle, params, period) == 0 &&
                       snd_pcm_sw_params(handle, params) == 0 &&
                       snd_pcm_sw_params_get_avail_min(params, &granted) == 0 && granted > 0;
    snd_pcm_sw_params_free(params);
    if (woken)
        wakeFrames = int(std::min<snd_pcm_uframes_t>(granted, std::numeric_limits<int>::max()));
    const int count = woken ? snd_pcm_poll_descriptors_count(handle) : 0;
    if (count <= 0)
        return;
    std::vector<pollfd> fds(std::size_t(count) + 1);
    if (snd_pcm_poll_descriptors(handle, fds.data(), unsigned(count)) != count)
        return;
    deviceFds = std::move(fds);
}

void CaptureReader::closeDev()
{
    if (handle)
        snd_pcm_close(handle);
    handle = nullptr;
    serverDevice = false;
    deviceFds.clear();
}

CaptureReader::Wake CaptureReader::waitForFrames(int wakeFd, Clock::duration pause)
{
    // poll() keeps the system's time; the silence is counted on the
    // reader's clock.
    const Clock::time_point started = Clock::now();
    // A wake for frames that the read did not find: the descriptor may stay
    // ready (a plugin's that is always readable), and waiting on it would
    // spin. Pauses, until frames come again.
    if (wokeForFrames)
        readyWithoutFrames = true;
    wokeForFrames = false;
    if (!handle || deviceFds.empty() || suspended || readyWithoutFrames || inputEnded)
        return sleepUntil(wakeFd, started + pause);
    // The silence is seen when it begins, later checks at the longest wait.
    const Clock::duration untilSilent = lastFrames + silence - now();
    const Clock::duration wait = silent || untilSilent <= Clock::duration::zero()
                                     ? Clock::duration(kLongestWait)
                                     : std::min<Clock::duration>(untilSilent, kLongestWait);
    const Wake wake = waitOnDevice(wakeFd, started + wait);
    wokeForFrames = wake == Wake::Frames;
    return wake;
}

CaptureReader::Wake CaptureReader::waitOnDevice(int wakeFd, Clock::time_point deadline)
{
    const int count = int(deviceFds.size()) - 1;
    deviceFds[std::size_t(count)] = pollfd{wakeFd, POLLIN, 0};
    for (;;) {
        const Wake polled = pollUntil(deviceFds.data(), count, wakeFd, deadline);
        if (polled != Wake::Frames)
            return polled;
        // A plugin's descriptor may stir before a whole avail_min has come;
        // only ALSA's reading of it says.
        unsigned short revents = 0;
        if (snd_pcm_poll_descriptors_revents(handle, deviceFds.data(), unsigned(count),
                                             &revents) < 0 ||
            (revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0)
            return Wake::Frames;
        // It stirred with less than getWakeFrames() to read. PipeWire's
        // plugin leaves its descriptor ready so after every read, until its
        // next cycle: poll() would return at once, again and again. Sleep
        // for the rest at the stream's rate instead, then read what has
        // come, or wait on again when nothing has.
        const snd_pcm_sframes_t waiting = snd_pcm_avail_update(handle);
        if (waiting < 0)
            return Wake::Frames;
        const Clock::duration rest = getRestAfterStir(waiting);
        if (waiting == 0)
            ++idleStirs;
        if (sleepUntil(wakeFd, std::min(deadline, Clock::now() + rest)) == Wake::Asked)
            return Wake::Asked;
        if (snd_pcm_avail_update(handle) != 0)
            return Wake::Frames;
        if (Clock::now() >= deadline)
            return Wake::Timeout;
    }
}

CaptureReader::Clock::duration CaptureReader::getRestAfterStir(long waiting, int idleStirs,
                                                               int wakeFrames, long sampleRate)
{
    const long missing = std::max(1L, long(wakeFrames) - waiting);
    const auto forFrames = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(missing) / double(sampleRate)));
    if (waiting > 0)
        return forFrames;
    // Nothing at all: the device may have stopped (a server that hangs).
    // Twice as long each time from the second on, up to kLongestWait, so
    // that a stopped device costs a few wake-ups a second.
    const int doublings = std::min(idleStirs > 0 ? idleStirs - 1 : 0, 8);
    return std::min<Clock::duration>(forFrames * (1L << doublings), kLongestWait);
}

CaptureReader::Wake CaptureReader::sleepUntil(int wakeFd, Clock::time_point deadline)
{
    pollfd wake{wakeFd, POLLIN, 0};
    return pollUntil(&wake, 0, wakeFd, deadline);
}

CaptureReader::Wake CaptureReader::pollUntil(pollfd* fds, int count, int wakeFd,
                                             Clock::time_point deadline)
{
    // fds[count] is the wake descriptor, left out when there is none.
    const nfds_t watched = nfds_t(count) + (wakeFd >= 0 ? 1 : 0);
    for (;;) {
        for (nfds_t k = 0; k < watched; ++k)
            fds[k].revents = 0;
        const int timeout = getPollTimeout(deadline);
        const int ready = poll(fds, watched, timeout);
        if (ready < 0 && errno != EINTR)
            return Wake::Frames; // the read says what is wrong
        if (wakeFd >= 0 && fds[count].revents != 0)
            return Wake::Asked;
        if (ready > 0 && count > 0)
            return Wake::Frames; // the device's descriptors stirred
        if (timeout == 0 || Clock::now() >= deadline)
            return Wake::Timeout;
    }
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
    if (inputEnded)
        return readPastEnd();

    while (filled < blockFrames) {
        const snd_pcm_sframes_t got =
            snd_pcm_readi(handle, block.data() + filled, snd_pcm_uframes_t(blockFrames - filled));
        if (got == -EAGAIN || got == 0) {
            const Clock::time_point dryAt = now();
            if (frameClock.isBreakWhenDry(dryAt))
                markBreak();
            inputEnd.restartAtGap(dryAt);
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
        wokeForFrames = false;
        readyWithoutFrames = false;
        idleStirs = 0;
        lastFrames = came;
        frameClock.addFrames(got);
        filled += int(got);
    }
    filled = 0;
    if (inputEnd.isEndAt(block.data(), now())) {
        markInputEnded();
        return Outcome::Dry;
    }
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
    inputEnd.restartAtGap(now());
}

void CaptureReader::markInputEnded()
{
    inputEnded = true;
    pastEndReadAt = now();
    markBreak();
}

void CaptureReader::markInputBack(bool framesCame)
{
    inputEnded = false;
    const Clock::time_point back = now();
    // A stream read dry has given nothing yet: the time without sound goes on.
    if (framesCame)
        lastFrames = back;
    frameClock.restart(back);
    markBreak();
}

CaptureReader::Outcome CaptureReader::readPastEnd()
{
    // What the time since the last look brings, and a block more: a device
    // that gives sound again falls dry within it. At most a second's worth,
    // so that a call never reads for long.
    const Clock::time_point start = now();
    const double seconds = std::chrono::duration<double>(start - pastEndReadAt).count();
    const long budget = std::min<long>(long(seconds * double(sampleRate)) + blockFrames,
                                       std::max<long>(sampleRate, blockFrames));
    // A block more past the budget, timed: one that had to wait for half
    // its frames or more (a FIFO whose writer is back) is sound on the clock.
    for (long taken = 0;;) {
        const bool timed = taken >= budget;
        const long asked = timed ? blockFrames : std::min<long>(blockFrames, budget - taken);
        const Clock::time_point before = now();
        const snd_pcm_sframes_t got = snd_pcm_readi(handle, block.data(), snd_pcm_uframes_t(asked));
        if (got == -EAGAIN || got == 0) {
            markInputBack(false);
            return Outcome::Dry;
        }
        if (got < 0) {
            if (!recoverFrom(got))
                return handle ? Outcome::Dry : Outcome::Lost;
            continue;
        }
        if (timed) {
            const double waited = std::chrono::duration<double>(now() - before).count();
            if (waited * double(sampleRate) >= double(got) / 2)
                markInputBack(true);
            break;
        }
        taken += got;
    }
    pastEndReadAt = now();
    return Outcome::Dry;
}

void CaptureReader::markLost(long failure)
{
    error = static_cast<int>(failure);
    closeDev();
}
