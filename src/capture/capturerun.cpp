// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "capture/capturerun.h"

#include "capture/capturechannel.h"
#include "capture/capturereader.h"
#include "capture/inputenddetector.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

namespace {
using capturetime::Clock;
using capturetime::fromTicks;
using capturetime::toTicks;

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
        const bool oneValue = frames > 0 && holdsOneValue(block, frames);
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
          reader(ch.blockFrames, ch.sampleRate, ch.timeouts.silence, ch.timeouts.now),
          nextOpen(ch.firstOpen), unchangedRing(long(ch.ringFrames) + ch.blockFrames)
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
        if (!waitUntil(nextOpen))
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
        nextOpen = ch.timeouts.now() + ch.timeouts.reopenInterval;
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

    // Sleeps until `when` on the capture's clock, looking at it again at
    // least every kLongestWait: the clock may jump ahead meanwhile (the
    // system's time, which the sleep counts, does not). False when the
    // thread is to end.
    bool waitUntil(Clock::time_point when)
    {
        for (Clock::duration left = when - ch.timeouts.now(); left > Clock::duration::zero();
             left = when - ch.timeouts.now()) {
            if (!ch.sleepFor(std::min<Clock::duration>(left, CaptureReader::kLongestWait)))
                return false;
        }
        return !ch.shouldEnd();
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
            ch.lastSound.store(toTicks(ch.timeouts.now()));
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
    // a period, a block, to read (or a silence begins, or the window asks the
    // thread to end); one without descriptors is looked at again a poll
    // later, a silent one less often, still within a block. A plugin may
    // hang inside the wait as inside a read: the watchdog sees it as a call.
    void waitWhenDry(bool silent)
    {
        // Past the end of the input, the longest wait: nothing is owed.
        const Clock::duration pause = reader.isInputEnded() ? CaptureReader::kLongestWait
                                      : silent              ? MicManager::kSilentPollInterval
                                                            : MicManager::kPollInterval;
        ch.enterCall(false);
        reader.waitForFrames(ch.endFd, pause);
        ch.leaveCall();
    }

    bool isSilent() const
    {
        return ch.timeouts.now() - fromTicks(ch.lastSound.load()) >= ch.timeouts.silence;
    }

    // The device has just gone: a second passes before it is looked for.
    void loseStream(const std::string& text)
    {
        nextOpen = ch.timeouts.now() + ch.timeouts.reopenInterval;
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

} // namespace

void runCapture(std::shared_ptr<CaptureChannel> channel)
{
    CaptureRun(std::move(channel)).run();
}
