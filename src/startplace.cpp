// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "startplace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {
bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}
} // namespace

StreamKind getStreamKind(int fd)
{
    struct stat info {
    };
    if (fstat(fd, &info) != 0)
        return StreamKind::Closed;
    if (isatty(fd))
        return StreamKind::Terminal;
    if (S_ISFIFO(info.st_mode))
        return StreamKind::Pipe;
    if (S_ISREG(info.st_mode))
        return StreamKind::File;
    return StreamKind::Other;
}

bool isDesktopStart(StreamKind in, StreamKind out, StreamKind err, bool hasDisplay,
                    bool launchedFromEntry)
{
    if (in == StreamKind::Terminal || out == StreamKind::Terminal || err == StreamKind::Terminal)
        return false;
    // A pipe or a file keeps the line for someone: a script, a log.
    if ((out == StreamKind::Pipe || out == StreamKind::File) && !launchedFromEntry)
        return false;
    return hasDisplay;
}

bool isStartedFromDesktop()
{
    const bool hasDisplay =
        isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
    // A program that the launched one starts inherits the variable, not the id.
    const char* launched = std::getenv("GIO_LAUNCHED_DESKTOP_FILE_PID");
    const bool launchedFromEntry = launched && std::to_string(getpid()) == launched;
    return isDesktopStart(getStreamKind(STDIN_FILENO), getStreamKind(STDOUT_FILENO),
                          getStreamKind(STDERR_FILENO), hasDisplay, launchedFromEntry);
}
