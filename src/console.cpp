// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

namespace {
std::atomic<ConsoleListener> consoleListener{nullptr};

bool writeWithoutWaiting(const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        // Ready for writing means a pipe has a free page: PIPE_BUF bytes go in
        // whole. The descriptor itself stays as it is: it may be shared with
        // the shell, which must not find its terminal made non-blocking.
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        if (poll(&out, 1, 0) != 1 || (out.revents & (POLLERR | POLLHUP | POLLNVAL)) ||
            !(out.revents & POLLOUT))
            return false;
        const std::size_t piece = std::min<std::size_t>(text.size() - done, PIPE_BUF);
        const ssize_t written = write(STDOUT_FILENO, text.data() + done, piece);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += std::size_t(written);
    }
    return true;
}
} // namespace

bool writeToConsole(const std::string& text)
{
    const bool written = writeWithoutWaiting(text);
    if (const ConsoleListener listener = consoleListener.load())
        listener(text);
    return written;
}

void setConsoleListener(ConsoleListener listener)
{
    consoleListener.store(listener);
}
