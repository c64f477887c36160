// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// A clock for the capture (MicManager::Timeouts::now) that runs with the
// monotonic one and that a test makes jump ahead, so that a stuck call, a
// silence or a reopen interval is past at once instead of waited for. It
// never runs behind the monotonic clock. Safe from any thread.
namespace jumpclock {

inline std::atomic<std::int64_t>& getOffsetNs()
{
    static std::atomic<std::int64_t> offset{0};
    return offset;
}

inline std::chrono::steady_clock::time_point now()
{
    return std::chrono::steady_clock::now() + std::chrono::nanoseconds(getOffsetNs().load());
}

inline void jump(std::chrono::nanoseconds by)
{
    getOffsetNs() += by.count();
}

} // namespace jumpclock
