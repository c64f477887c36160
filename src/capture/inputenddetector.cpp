// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "capture/inputenddetector.h"

#include <algorithm>

InputEndDetector::InputEndDetector(long sampleRate, int blockFrames)
    : framesPerSecond(double(sampleRate)), blockFrames(std::max(0, blockFrames)),
      previous(std::size_t(this->blockFrames))
{}

void InputEndDetector::restartAtGap(Clock::time_point now)
{
    gapAt = now;
    framesSinceGap = 0;
    hasPrevious = false;
    repeats = 0;
    restartAfterPause(now);
}

void InputEndDetector::restartAfterPause(Clock::time_point now)
{
    pauseAt = now;
    framesSincePause = 0;
}

double InputEndDetector::getAhead(Clock::time_point since, long frames, Clock::time_point now) const
{
    const double seconds = std::chrono::duration<double>(now - since).count();
    return double(frames) - seconds * framesPerSecond;
}

bool InputEndDetector::isRepeatedAhead(Clock::time_point now) const
{
    return repeats >= kRepeatsToEnd &&
           getAhead(gapAt, framesSinceGap, now) >= double(kRepeatAheadBlocks * blockFrames);
}

bool InputEndDetector::isFarAhead(Clock::time_point now) const
{
    const double most = std::chrono::duration<double>(kMostAhead).count() * framesPerSecond;
    return getAhead(pauseAt, framesSincePause, now) > most;
}

bool InputEndDetector::isEndAt(const short* block, Clock::time_point now)
{
    framesSinceGap += blockFrames;
    framesSincePause += blockFrames;
    // A block of one value shows no note at any pace, and a muted device
    // gives them by the second: it is left to the time without sound.
    const bool oneValue = holdsOneValue(block, blockFrames);
    const bool same =
        !oneValue && hasPrevious && std::equal(block, block + blockFrames, previous.begin());
    repeats = same ? repeats + 1 : 0;
    std::copy(block, block + blockFrames, previous.begin());
    hasPrevious = true;
    return isRepeatedAhead(now) || isFarAhead(now);
}
