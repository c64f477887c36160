// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "capture/blockhandover.h"

#include <algorithm>

// Samples live in one flat array cut into `capacity` equal slots, and a block's running number
// modulo `capacity` picks its slot in push() and pop() alike, so nothing is allocated after
// construction.
BlockHandover::BlockHandover(int blockFrames, int capacity)
    : blockFrames(blockFrames), capacity(capacity),
      samples(std::size_t(std::max(0, blockFrames)) * std::size_t(std::max(0, capacity))),
      infos(std::size_t(std::max(0, capacity)))
{}

bool BlockHandover::push(const short* block, BlockInfo info)
{
    // Relaxed is enough, as only the producer changes `written`.
    const std::uint64_t w = written.load(std::memory_order_relaxed);
    // Pairs with the release in pop(), so a slot is refilled only once its old block is copied
    // out. With capacity 4, written 6 and taken 2 mean full.
    if (w - taken.load(std::memory_order_acquire) >= std::uint64_t(capacity))
        return false;
    const std::size_t slot = std::size_t(w % std::uint64_t(capacity));
    std::copy(block, block + blockFrames, samples.begin() + slot * std::size_t(blockFrames));
    infos[slot] = info;
    written.store(w + 1, std::memory_order_release);
    return true;
}

bool BlockHandover::pop(short* block, BlockInfo* info)
{
    const std::uint64_t t = taken.load(std::memory_order_relaxed);
    if (written.load(std::memory_order_acquire) == t)
        return false;
    const std::size_t slot = std::size_t(t % std::uint64_t(capacity));
    const auto first = samples.begin() + slot * std::size_t(blockFrames);
    std::copy(first, first + blockFrames, block);
    if (info)
        *info = infos[slot];
    // Must come after both copies: from here push() may overwrite the slot.
    taken.store(t + 1, std::memory_order_release);
    return true;
}

void BlockHandover::clear()
{
    // A block published after this load stays waiting.
    taken.store(written.load(std::memory_order_acquire), std::memory_order_release);
}

int BlockHandover::getWaiting() const
{
    // `taken` first: it never passes `written`, which only grows meanwhile.
    const std::uint64_t t = taken.load(std::memory_order_acquire);
    // Off the consumer's thread, pops and pushes between the two loads can lift this above
    // `capacity`.
    return int(written.load(std::memory_order_acquire) - t);
}
