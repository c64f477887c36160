// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "capture/blockhandover.h"
#include "capture/micmanager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <sys/eventfd.h>
#include <unistd.h>

// What one capture thread (CaptureRun) and MicManager on the window's
// thread share, and the notifier every thread shares: MicManager's header
// tells the whole design, its life cycle and its threading.

namespace capturetime {
using Clock = std::chrono::steady_clock;

// A time point as one atomic integer, and back; 0 is no time.
inline std::int64_t toTicks(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

inline Clock::time_point fromTicks(std::int64_t ticks)
{
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ticks)));
}
} // namespace capturetime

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
    using Clock = capturetime::Clock;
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
        callSince.store(capturetime::toTicks(timeouts.now()));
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
                openedAt = timeouts.now();
            if (openedStream)
                stream = openedStream;
            answered = true;
            changed.notify_all();
        }
        notifier->notify();
    }

    // The window gives the thread up: counted as stuck from now on, until
    // finish(). False, and not counted, when the thread finished just before.
    bool abandon()
    {
        ++*givenUp;
        int running = Running;
        if (!life.compare_exchange_strong(running, Abandoned)) {
            --*givenUp; // it returned just now
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        changed.notify_all();
        return true;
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
