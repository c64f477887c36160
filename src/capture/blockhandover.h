// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// Whole blocks of samples passed from the capture thread to the window's
// thread, oldest first, without a lock: one producer calls push(), one
// consumer calls pop(), each from its own thread, and neither ever waits.
//
// Each block carries the number of the stream it came from and whether a
// break in the sound (an overrun, a suspend, a stall) lies just before it,
// so that the consumer can start a fresh ring or hold its displays.
//
// The producer fills a slot, then publishes it by advancing `written` with
// release order; the consumer sees it by reading `written` with acquire
// order, copies it out, and frees it by advancing `taken` the same way. The
// counters only grow, so full and empty are never confused.
class BlockHandover
{
public:
    struct BlockInfo {
        // Which opening of the device the block was read from, counted from 1.
        std::uint32_t stream = 0;
        bool afterBreak = false;
    };

    // blockFrames: samples per block, > 0. capacity: blocks held at most, > 0.
    BlockHandover(int blockFrames, int capacity);

    BlockHandover(const BlockHandover&) = delete;
    BlockHandover& operator=(const BlockHandover&) = delete;

    // Producer: copies blockFrames samples in; false, and nothing taken,
    // when `capacity` blocks are waiting.
    bool push(const short* samples, BlockInfo info);
    // Consumer: copies the oldest waiting block out; false when none waits.
    bool pop(short* samples, BlockInfo* info);
    // Consumer: drops every waiting block.
    void clear();
    // Blocks waiting now; from the consumer, at least as many as pop() finds.
    int getWaiting() const;

    int getBlockFrames() const { return blockFrames; }
    int getCapacity() const { return capacity; }

private:
    const int blockFrames;
    const int capacity;
    std::vector<short> samples;
    std::vector<BlockInfo> infos;
    // Blocks pushed and popped since construction.
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> taken{0};
};
