// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "capture/micmanager.h"

#include "capture/capturechannel.h"
#include "capture/capturerun.h"
#include "console.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {
using capturetime::Clock;
using capturetime::fromTicks;

// What does not answer: a sound server's plugin, or any other device (a
// FIFO behind ALSA's file plugin, a plugin of another kind).
std::string getNoAnswerText(bool serverDevice)
{
    return serverDevice ? "The sound server does not answer"
                        : "The capture device does not answer";
}

std::string getGivenUpText(bool serverDevice)
{
    return getNoAnswerText(serverDevice) + "; restart the tuner once it does";
}

[[noreturn]] void failOpen(const std::string& text)
{
    writeToConsole("Capture open error: " + text + "\n");
    std::exit(1);
}
} // namespace

MicManager::Timeouts MicManager::getDefaultTimeouts()
{
    return {kFirstOpenDeadline, kStuckCallTimeout, kReopenInterval, kSilenceTimeout, kCloseWait};
}

MicManager::MicManager(short bufferSize, int totalBufferSize, long sampleRate)
    : MicManager(bufferSize, totalBufferSize, sampleRate, getDefaultTimeouts())
{}

MicManager::MicManager(short bufferSize, int totalBufferSize, long sampleRate,
                       const Timeouts& timeouts)
    : timeouts(timeouts), bufferSize(bufferSize), totalBufferSize(totalBufferSize),
      sampleRate(sampleRate), buffer(new short[std::max(0, int(bufferSize))]()),
      totalBuffer(new short[std::max(0, totalBufferSize)]()),
      notifier(std::make_shared<CaptureNotifier>())
{
    startCapture(timeouts.now());
    std::unique_lock<std::mutex> lock(channel->mutex);
    const bool answered = channel->changed.wait_for(lock, timeouts.firstOpenDeadline,
                                                    [this] { return channel->answered; });
    if (answered && channel->device == CaptureChannel::Device::Lost) {
        const std::string text = channel->lostText;
        lock.unlock();
        failOpen(text);
    }
    waiting = !answered;
}

MicManager::~MicManager()
{
    closeDev();
}

void MicManager::startCapture(Clock::time_point firstOpen)
{
    auto givenUp = channel ? channel->givenUp : std::make_shared<std::atomic<int>>(0);
    channel = std::make_shared<CaptureChannel>(bufferSize, totalBufferSize, sampleRate, timeouts,
                                               firstOpen, givenUp, notifier);
    if (deviceLost) {
        // A fresh thread after a loss: lost until it opens.
        channel->device = CaptureChannel::Device::Lost;
        channel->lostText = captureError;
        channel->answered = true;
    }
    std::thread(runCapture, channel).detach();
}

void MicManager::closeDev()
{
    if (!channel)
        return;
    {
        std::unique_lock<std::mutex> lock(channel->mutex);
        channel->askToEnd();
        // A thread stuck in a plugin is left to itself.
        channel->changed.wait_for(lock, timeouts.closeWait, [this] {
            return channel->life.load() != CaptureChannel::Running;
        });
    }
    channel.reset();
}

bool MicManager::readBuffer()
{
    if (!channel)
        return false;
    // A thread given up is told before any block of the fresh one, which
    // may be under way already.
    if (superviseCapture())
        return false;
    if (stopped && !resumeAfterStop()) {
        channel->handover.clear();
        return false;
    }
    const bool lostNow = takeStatus();
    BlockHandover::BlockInfo info;
    // The blocks read before a loss come first; the loss is told once they
    // have all been shown.
    if (bufferSize <= 0 || !channel->handover.pop(buffer, &info)) {
        // A thread given up leaves the server unheard until sound comes,
        // even once a fresh thread has opened the device.
        deviceLost = lostNow || unheardSinceGiveUp;
        if (!deviceLost)
            captureError.clear();
        else if (!lostNow)
            captureError = getNoAnswerText(serverDevice);
        if (isWithoutSound())
            markGap();
        return false;
    }
    deviceLost = false;
    unheardSinceGiveUp = false;
    lostUntilBack = false;
    captureError.clear();
    if (info.stream != stream) {
        // A stream opened afresh: nothing from before it stays in the ring.
        std::fill(totalBuffer, totalBuffer + std::max(0, totalBufferSize), short(0));
        writePosition = 0;
        samplesSinceGap = 0;
        gapInRing = false;
        stream = info.stream;
    } else if (info.afterBreak) {
        markGap();
    }
    populateTotalBuffer(bufferSize);
    samplesSinceGap = std::min(totalBufferSize, samplesSinceGap + bufferSize);
    if (samplesSinceGap >= totalBufferSize)
        gapInRing = false;
    return true;
}

bool MicManager::superviseCapture()
{
    if (stopped)
        return false;
    const std::int64_t since = channel->callSince.load();
    if (since == 0 || channel->callIsOpen.load())
        return false;
    return timeouts.now() - fromTicks(since) >= timeouts.stuckCall && giveUpCapture();
}

bool MicManager::giveUpCapture()
{
    if (!channel->abandon())
        return false;
    deviceLost = true;
    waiting = false;
    serverDevice = channel->serverDevice.load();
    unheardSinceGiveUp = true;
    // Stopped, unless fewer than the most threads are stuck: then a fresh
    // one starts at once.
    stopped = true;
    if (!resumeAfterStop())
        captureError = getGivenUpText(serverDevice);
    return true;
}

bool MicManager::resumeAfterStop()
{
    // A stuck call that returned is no longer stuck: once fewer than the
    // most are, the capture tries again, and reads when the sound is back.
    if (channel->givenUp->load() > kMaxGivenUpThreads)
        return false;
    stopped = false;
    captureError = getNoAnswerText(serverDevice);
    startCapture(timeouts.now());
    return true;
}

bool MicManager::takeStatus()
{
    std::lock_guard<std::mutex> lock(channel->mutex);
    waiting = !channel->answered;
    if (channel->device == CaptureChannel::Device::Lost) {
        captureError = channel->lostText;
        lostUntilBack = true;
    } else if (lostUntilBack && channel->device == CaptureChannel::Device::Open &&
               isBackAfterLoss(channel->openedAt)) {
        lostUntilBack = false;
    }
    return lostUntilBack;
}

bool MicManager::isBackAfterLoss(std::chrono::steady_clock::time_point openedAt) const
{
    // A device that opens and fails again at once (every read an error)
    // would otherwise be told lost, then silent, then lost again at every
    // reopen, a console line each time: it is the same loss until it gives
    // sound, or stays open for as long as a silence.
    return timeouts.now() - openedAt >= timeouts.silence;
}

void MicManager::markGap()
{
    gapInRing = true;
    samplesSinceGap = 0;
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

void MicManager::setBufferSize(int) {}

void MicManager::setBlockNotifier(std::function<void()> notify)
{
    std::lock_guard<std::mutex> lock(notifier->mutex);
    notifier->function = std::move(notify);
}

int MicManager::getWaitingBlocks() const
{
    return channel ? channel->handover.getWaiting() : 0;
}

int MicManager::getWritePosition() const
{
    return writePosition;
}

bool MicManager::isWaitingForDevice() const
{
    return waiting;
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
    if (!channel || stopped || waiting || deviceLost)
        return false;
    return channel->inputEnded.load() ||
           timeouts.now() - fromTicks(channel->lastSound.load()) >= timeouts.silence;
}

bool MicManager::hasGapInRing() const
{
    return gapInRing;
}
