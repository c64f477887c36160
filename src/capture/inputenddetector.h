// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

// True when the `frames` samples at `block` all hold one value; true of no
// samples at all.
inline bool holdsOneValue(const short* block, int frames)
{
    return std::all_of(block, block + frames, [&](short s) { return s == block[0]; });
}

// Finds the end of the input in a stream that does not report it. ALSA's
// file plugin, past the end of a raw file or of a FIFO whose writer has
// gone, goes on giving the last block it read, again and again and as fast
// as it is read: a note nobody plays (31.25 Hz, a block's own rate), and a
// reader that never rests.
//
// A real device cannot run ahead of the clock by more than it held back:
// from the moment it was read dry, it gives at most what the time since
// brings, plus its buffer (a server's plugin its burst after a stop, about
// nine blocks, then it is dry again). So the input has ended when, since it
// was last read dry:
//
//   - the same block, not of one value, came kRepeatsToEnd times in a row,
//     kRepeatAheadBlocks blocks or more ahead of the clock (a device that
//     repeats a block on time, a tone of a block's period, is sound; a block
//     of one value, digital silence, shows no note however it comes), or
//   - the frames ran more than kMostAhead ahead of the clock, whatever they
//     hold, counted from the last time the reader paused for its own
//     reasons as well (frames that gathered while it did come at once).
//     Ten seconds: a raw file of a few seconds (a recording played through
//     the file plugin, as the tests do) is read whole, at once, and a
//     server's backlog after a stop is no end either; past the end of a
//     file that ends in silence, a reader that keeps up is still stopped,
//     within a fraction of a second.
//
// A plain value type; the caller supplies the times.
class InputEndDetector
{
public:
    using Clock = std::chrono::steady_clock;

    // sampleRate: Hz, > 0. blockFrames: frames per block, > 0.
    InputEndDetector(long sampleRate, int blockFrames);

    // The stream was opened, read dry or broken at `now`: every count
    // starts afresh.
    void restartAtGap(Clock::time_point now);
    // The reader paused for its own reasons and reads again at `now`.
    void restartAfterPause(Clock::time_point now);
    // A whole block of blockFrames samples came at `now`; true when the
    // input has ended.
    bool isEndAt(const short* block, Clock::time_point now);

    static constexpr int kRepeatsToEnd = 8;
    static constexpr long kRepeatAheadBlocks = 4;
    static constexpr std::chrono::seconds kMostAhead{10};

private:
    // Frames delivered since `since` beyond what the time since brings.
    double getAhead(Clock::time_point since, long frames, Clock::time_point now) const;
    // The same block again and again, faster than any device gives it.
    bool isRepeatedAhead(Clock::time_point now) const;
    // More frames than the time allows, by far.
    bool isFarAhead(Clock::time_point now) const;

    const double framesPerSecond;
    const int blockFrames;
    Clock::time_point gapAt;
    long framesSinceGap = 0;
    Clock::time_point pauseAt;
    long framesSincePause = 0;
    std::vector<short> previous;
    bool hasPrevious = false;
    // Blocks in a row the same as the one before.
    int repeats = 0;
};
