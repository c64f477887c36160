// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "capture/micmanager.h"

#include "capture/blockhandover.h"
#include "capture/capturereader.h"
#include "console.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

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

std::int64_t toTicks(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

Clock::time_point fromTicks(std::int64_t ticks)
{
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ticks)));
}

[[noreturn]] void failOpen(const std::string& text)
{
    writeToConsole("Capture open error: " + text + "\n");
    std::exit(1);
}
} // namespace

// The window's wish to hear of each block, called on the capture thread.
struct CaptureNotifier {
    void notify()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (function)
            function();
    }

    std::mutex mutex;
    std::function<void()> function;
};

// What one capture thread and the window's thread share. Held by both, so
// that a thread given up, should it ever return, touches only what is still
// alive.
struct CaptureChannel {
    enum class Device { Opening, Open, Lost };
    enum Life : int { Running, Finished, Abandoned };

    CaptureChannel(int blockFrames, int ringFrames, long sampleRate,
                   const MicManager::Timeouts& timeouts, Clock::time_point firstOpen,
                   std::shared_ptr<std::atomic<int>> givenUp,
                   std::shared_ptr<CaptureNotifier> notifier)
        : handover(std::max(1, blockFrames), MicManager::kHandoverBlocks), blockFrames(blockFrames),
          ringFrames(ringFrames), sampleRate(sampleRate), timeouts(timeouts), firstOpen(firstOpen),
          givenUp(std::move(givenUp)), notifier(std::move(notifier))
    {}
    ~CaptureChannel()
    {
        if (endFd >= 0)
            close(endFd);
    }
    CaptureChannel(const CaptureChannel&) = delete;
    CaptureChannel& operator=(const CaptureChannel&) = delete;

    bool shouldEnd() const { return endRequested.load() || life.load() == Abandoned; }

    // The window's request; the thread's sleep and its wait on the device
    // end at once.
    void askToEnd()
    {
        endRequested.store(true);
        changed.notify_all();
        const std::uint64_t one = 1;
        if (endFd >= 0 && write(endFd, &one, sizeof one) < 0) {
            // The count is already set: the descriptor is readable.
        }
    }

    // Sleeps for `pause`, or until the window asks the thread to end; false then.
    bool sleepFor(Clock::duration pause)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, pause, [this] { return shouldEnd(); });
        return !shouldEnd();
    }

    // Marks the thread as inside an ALSA call, for the window's watchdog.
    void enterCall(bool opening)
    {
        callIsOpen.store(opening);
        callSince.store(toTicks(Clock::now()));
    }
    void leaveCall() { callSince.store(0); }

    // Records the device's state, then tells the window outside the lock:
    // it may read the state at once.
    void report(Device now, const std::string& text, std::uint32_t openedStream = 0)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // A failed reopen keeps the reason the device was lost for.
            if (now != Device::Lost || device != Device::Lost)
                lostText = text;
            device = now;
            if (now == Device::Open)
                openedAt = Clock::now();
            if (openedStream)
                stream = openedStream;
            answered = true;
            changed.notify_all();
        }
        notifier->notify();
    }

    // The thread's last act.
    void finish()
    {
        int running = Running;
        if (!life.compare_exchange_strong(running, Finished))
            --*givenUp; // given up, and back at last
        std::lock_guard<std::mutex> lock(mutex);
        changed.notify_all();
    }

    BlockHandover handover;
    const int blockFrames;
    const int ringFrames;
    const long sampleRate;
    const MicManager::Timeouts timeouts;
    const Clock::time_point firstOpen;
    const std::shared_ptr<std::atomic<int>> givenUp;
    const std::shared_ptr<CaptureNotifier> notifier;

    std::atomic<bool> endRequested{false};
    // Readable once the thread is asked to end; -1 when none could be made,
    // and a wait on the device then ends at its own time (a quarter second).
    const int endFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<int> life{Running};
    // When the thread entered the ALSA call it is in, 0 outside one.
    std::atomic<std::int64_t> callSince{0};
    std::atomic<bool> callIsOpen{false};
    std::atomic<std::int64_t> lastSound{0};
    // The open stream is a sound server's (CaptureReader::isServerDevice()).
    std::atomic<bool> serverDevice{false};
    // The input of the open stream has ended (CaptureReader::isInputEnded()).
    std::atomic<bool> inputEnded{false};

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by `mutex`.
    Device device = Device::Opening;
    // When the device last opened.
    Clock::time_point openedAt;
    bool answered = false;
    std::string lostText;
    std::uint32_t stream = 0;
};

namespace {
// The streams opened by every capture thread, so that a reopen by a fresh
// thread is told apart from the stream before it.
std::atomic<std::uint32_t> streamsOpened{0};

// The newest frames of one value, counted block by block: a block of one
// value throughout lengthens the run of that value, any other block (or a
// break) ends it. Counts only up to `cap`.
class QuietRun
{
public:
    void add(const short* block, int frames, bool afterBreak, long cap)
    {
        const bool oneValue =
            frames > 0 && std::all_of(block, block + frames, [&](short s) { return s == block[0]; });
        if (!oneValue) {
            length = 0;
            return;
        }
        length = (length > 0 && block[0] == value && !afterBreak) ? length + frames : frames;
        length = std::min(length, cap);
        value = block[0];
    }
    void restart() { length = 0; }
    long getLength() const { return length; }

private:
    long length = 0;
    short value = 0;
};

// One capture thread's work, from its first open to its last close. Each
// step runs on that thread alone; `ch` is the one thing it shares with the
// window.
class CaptureRun
{
public:
    explicit CaptureRun(std::shared_ptr<CaptureChannel> channel)
        : channel(std::move(channel)), ch(*this->channel),
          reader(ch.blockFrames, ch.sampleRate, ch.timeouts.silence), nextOpen(ch.firstOpen),
          unchangedRing(long(ch.ringFrames) + ch.blockFrames)
    {}

    void run()
    {
        while (!ch.shouldEnd()) {
            const bool goOn = reader.isOpen() ? readStream() : openStream();
            if (!goOn)
                break;
        }
        closeStream();
        ch.finish();
    }

private:
    // Waits until a (re)open is due, then opens and configures "default".
    // False when the thread is to end.
    bool openStream()
    {
        if (!ch.sleepFor(nextOpen - Clock::now()))
            return false;
        ch.enterCall(true);
        int result = reader.openDev();
        if (result >= 0) {
            result = reader.setDev(int(ch.sampleRate));
            if (result < 0)
                reader.closeDev();
        }
        const std::string text = result < 0 ? snd_strerror(result) : "";
        ch.leaveCall();
        nextOpen = Clock::now() + ch.timeouts.reopenInterval;
        // A thread given up or asked to end while it opened tells nothing.
        if (ch.shouldEnd())
            return false;
        if (result < 0) {
            ch.report(CaptureChannel::Device::Lost, text);
            return true;
        }
        stream = ++streamsOpened;
        ch.serverDevice.store(reader.isServerDevice());
        quiet.restart();
        toldSilent = false;
        openedAt = reader.getLastFrames();
        // The time without sound counts from the last sound, across a
        // reopen; from the first open when nothing was heard before it.
        std::int64_t never = 0;
        ch.lastSound.compare_exchange_strong(never, toTicks(openedAt));
        ch.report(CaptureChannel::Device::Open, "", stream);
        return true;
    }

    // Reads what the device has ready and acts on the outcome. False when
    // the thread is to end.
    bool readStream()
    {
        ch.enterCall(false);
        const CaptureReader::Outcome outcome = reader.readBlock();
        const std::string text =
            outcome == CaptureReader::Outcome::Lost ? snd_strerror(reader.getError()) : "";
        ch.leaveCall();
        // A thread whose call returned after it was given up posts nothing.
        if (ch.shouldEnd())
            return false;
        if (reader.getLastFrames() != openedAt)
            ch.lastSound.store(toTicks(reader.getLastFrames()));
        ch.inputEnded.store(reader.isInputEnded());
        switch (outcome) {
        case CaptureReader::Outcome::Block:
            toldSilent = false;
            quiet.add(reader.getBlock(), ch.blockFrames, reader.isAfterBreak(), unchangedRing);
            if (!handOverBlock())
                return false;
            tellBlock();
            return true;
        case CaptureReader::Outcome::Dry: {
            // The end of the input is no sound, told at once.
            const bool silent = reader.isInputEnded() || isSilent();
            tellSilence(silent);
            waitWhenDry(silent);
            return true;
        }
        case CaptureReader::Outcome::Lost:
            loseStream(text);
            return true;
        }
        return true;
    }

    // Hands the block over, waiting for room while the window is behind.
    // False when the thread is to end meanwhile.
    bool handOverBlock()
    {
        bool paused = false;
        while (!ch.handover.push(reader.getBlock(), {stream, reader.isAfterBreak()})) {
            // The window is behind: the device is not silent meanwhile.
            ch.lastSound.store(toTicks(Clock::now()));
            if (!ch.sleepFor(MicManager::kPollInterval))
                return false;
            paused = true;
        }
        if (paused)
            reader.noteCallerPaused();
        return true;
    }

    // Tells the window of the block: at once when it changes what the ring
    // shows, kQuietNoticeBlocks at a time when it leaves a ring of one value
    // as it was (the window analyses such a ring once).
    void tellBlock()
    {
        if (ch.shouldEnd())
            return;
        if (quiet.getLength() < unchangedRing ||
            ch.handover.getWaiting() >= MicManager::kQuietNoticeBlocks)
            ch.notifier->notify();
    }

    // The window tells a time without sound as it begins.
    void tellSilence(bool silent)
    {
        if (silent && !toldSilent)
            ch.notifier->notify();
        toldSilent = silent;
    }

    // A dry device is waited for on its own poll descriptors until it has
    // half a block to read (or a silence begins, or the window asks the
    // thread to end); one without descriptors is looked at again a poll
    // later, a silent one less often, still within a block. A plugin may
    // hang inside the wait as inside a read: the watchdog sees it as a call.
    void waitWhenDry(bool silent)
    {
        // Past the end of the input, the longest wait: nothing is owed.
        const Clock::duration pause = reader.isInputEnded() ? CaptureReader::kLongestWait
                                      : silent             ? MicManager::kSilentPollInterval
                                                           : MicManager::kPollInterval;
        ch.enterCall(false);
        reader.waitForFrames(ch.endFd, pause);
        ch.leaveCall();
    }

    bool isSilent() const
    {
        return Clock::now() - fromTicks(ch.lastSound.load()) >= ch.timeouts.silence;
    }

    // The device has just gone: a second passes before it is looked for.
    void loseStream(const std::string& text)
    {
        nextOpen = Clock::now() + ch.timeouts.reopenInterval;
        ch.report(CaptureChannel::Device::Lost, text);
    }

    void closeStream()
    {
        ch.enterCall(false);
        reader.closeDev();
        ch.leaveCall();
    }

    const std::shared_ptr<CaptureChannel> channel;
    CaptureChannel& ch;
    CaptureReader reader;
    Clock::time_point nextOpen;
    // When the open stream was opened: frames came when the reader's last
    // frames are later.
    Clock::time_point openedAt;
    std::uint32_t stream = 0;
    QuietRun quiet;
    // A ring of one value that a block leaves as it was: nothing on screen
    // changes.
    const long unchangedRing;
    bool toldSilent = false;
};

void runCapture(std::shared_ptr<CaptureChannel> channel)
{
    CaptureRun(std::move(channel)).run();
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
    startCapture(Clock::now());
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
    return Clock::now() - fromTicks(since) >= timeouts.stuckCall && giveUpCapture();
}

bool MicManager::giveUpCapture()
{
    std::atomic<int>& givenUp = *channel->givenUp;
    ++givenUp;
    int running = CaptureChannel::Running;
    if (!channel->life.compare_exchange_strong(running, CaptureChannel::Abandoned)) {
        --givenUp; // it returned just now
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(channel->mutex);
        channel->changed.notify_all();
    }
    deviceLost = true;
    waiting = false;
    serverDevice = channel->serverDevice.load();
    unheardSinceGiveUp = true;
    if (givenUp.load() > kMaxGivenUpThreads) {
        stopped = true;
        captureError = getGivenUpText(serverDevice);
        return true;
    }
    captureError = getNoAnswerText(serverDevice);
    startCapture(Clock::now());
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
    startCapture(Clock::now());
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
    return Clock::now() - openedAt >= timeouts.silence;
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
           Clock::now() - fromTicks(channel->lastSound.load()) >= timeouts.silence;
}

bool MicManager::hasGapInRing() const
{
    return gapInRing;
}
