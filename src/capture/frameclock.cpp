// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "capture/frameclock.h"

#include <algorithm>

FrameClock::FrameClock(long sampleRate, long breakFrames)
    : framesPerSecond(double(sampleRate)), breakFrames(double(breakFrames))
{}

void FrameClock::restart(Clock::time_point now)
{
    start = now;
    windowStart = now;
    delivered = 0;
    sampled = false;
}

void FrameClock::addFrames(long frames)
{
    delivered += frames;
}

double FrameClock::getLag(Clock::time_point now) const
{
    const double seconds = std::chrono::duration<double>(now - start).count();
    return seconds * framesPerSecond - double(delivered);
}

bool FrameClock::isShortfall(double lag, double delay) const
{
    return lag - delay >= breakFrames;
}

bool FrameClock::isBurst(double lag) const
{
    return windowDelay - lag >= breakFrames;
}

bool FrameClock::isBreakWhenDry(Clock::time_point now)
{
    const double lag = getLag(now);
    if (!sampled) {
        sampled = true;
        smallestLag = previousSmallestLag = windowDelay = lag;
        windowStart = now;
        return false;
    }
    const double delay = std::min(smallestLag, previousSmallestLag);
    if (isShortfall(lag, delay) || isBurst(lag)) {
        // Read dry just now, the stream holds nothing: this moment is the
        // delay to measure what follows against, so that a burst going on
        // is found again rather than taken for the delay.
        restart(now);
        sampled = true;
        smallestLag = previousSmallestLag = windowDelay = 0;
        return true;
    }
    if (now - windowStart >= kBaselineWindow) {
        previousSmallestLag = smallestLag;
        smallestLag = lag;
        windowDelay = std::min(previousSmallestLag, smallestLag);
        windowStart = now;
    } else {
        smallestLag = std::min(smallestLag, lag);
    }
    return false;
}
