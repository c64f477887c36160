// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <chrono>

// Finds breaks in a stream that its device does not report, by comparing
// the frames it delivered with the time that passed. A sound server that
// was descheduled, or a capture thread that was, may drop a few tenths of a
// second without an overrun; the frames then fall behind the clock and stay
// behind.
//
// The lag (time passed, in frames, less the frames delivered) is only
// sampled when the stream has just been read dry, since a reader that is
// behind for its own reasons has not yet taken what the device holds. Its
// smallest value since the last restart is the stream's own delay; a lag
// that stands breakFrames or more above it is a break. The smallest value
// is taken afresh every kBaselineWindow so that a device clock a little
// slower than the monotonic clock is not, in time, taken for a break.
//
// Frames that come faster than the clock are a break too: a lag that falls
// breakFrames or more below the delay as the window began is a burst, such
// as the frames a sound server queued while it was stopped, delivered
// faster than the real rate when it resumes (PulseAudio's plugin gives
// about nine blocks a refresh for a fifth of a second). Each break found
// starts the count afresh from its moment, so a burst that goes on is
// found again, until the stream is back on time.
//
// A plain value type; the caller supplies the times.
class FrameClock
{
public:
    using Clock = std::chrono::steady_clock;

    // sampleRate: Hz, > 0. breakFrames: the shortfall that makes a break, > 0.
    FrameClock(long sampleRate, long breakFrames);

    // Starts counting afresh from `now`: at an open, after a reported break.
    void restart(Clock::time_point now);
    // Frames delivered since the last call, >= 0.
    void addFrames(long frames);
    // The stream was read dry at `now`. True when the frames fell short of
    // the time by breakFrames or more beyond the stream's own delay, or ran
    // ahead of it by as much; the count then starts afresh from `now`.
    bool isBreakWhenDry(Clock::time_point now);

    static constexpr std::chrono::seconds kBaselineWindow{8};

private:
    double getLag(Clock::time_point now) const;
    // Frames missing: the device dropped a stretch it did not report.
    bool isShortfall(double lag, double delay) const;
    // Frames early: a device making up for a stop, in a rush.
    bool isBurst(double lag) const;

    double framesPerSecond;
    double breakFrames;
    Clock::time_point start;
    long delivered = 0;
    bool sampled = false;
    // The smallest lag in the current and in the previous window.
    double smallestLag = 0;
    double previousSmallestLag = 0;
    // The delay as the current window began: bursts are measured against
    // it, not against the smallest lag, which follows a burst down.
    double windowDelay = 0;
    Clock::time_point windowStart;
};
