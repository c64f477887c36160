// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

// Where the tuner was started, which decides where a capture open error is
// told: on standard output alone ("Capture open error: ..." and status 1, as
// always), or also in a dialog when no one would see that line.
//
// A start from the desktop (its menu, a launcher, a file manager) is told by
// the standard streams and the environment:
//   - none of standard input, output and error is a terminal;
//   - standard output is neither a pipe nor a regular file, so no program
//     and no file takes the line: a desktop hands the program /dev/null, the
//     journal's socket or nothing at all. A desktop that launches its
//     entries through GLib says so in GIO_LAUNCHED_DESKTOP_FILE_PID, set to
//     the launched process's id; such a start counts whatever standard
//     output is (its session may write it to ~/.xsession-errors);
//   - the environment names a display for Qt (DISPLAY, WAYLAND_DISPLAY or
//     QT_QPA_PLATFORM is set and not empty), so a dialog can be shown.
// Anything else is a terminal, a pipe or a script, and keeps the line alone.
// Another desktop session that sends its programs' output to a file counts
// as a script: the line lands there.
enum class StreamKind { Terminal, Pipe, File, Other, Closed };

// What the descriptor `fd` is. A FIFO counts as a pipe; a socket, a device
// other than a terminal (/dev/null) and the like are Other.
StreamKind getStreamKind(int fd);

// The rule above, on the kinds of standard input, output and error, whether
// the environment names a display, and whether GLib launched this process
// from a desktop entry.
bool isDesktopStart(StreamKind in, StreamKind out, StreamKind err, bool hasDisplay,
                    bool launchedFromEntry);

// The rule on this process's own streams and environment.
bool isStartedFromDesktop();
