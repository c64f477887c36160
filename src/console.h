// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <string>

// Writes `text` to standard output without ever waiting: a pipe that is
// full (a reader that never reads) or closed loses the text, never the
// window. Each piece written is at most PIPE_BUF bytes, which a pipe with
// room takes whole without blocking; what does not fit is dropped. Returns
// true when all of it was written. Standard output's stdio buffer is not
// used: nothing else in the program writes there.
bool writeToConsole(const std::string& text);

// A function told of every text given to writeToConsole, after it was
// written or dropped, on the thread that wrote it: the start-up's way to
// show a failure that the capture reports on the console where no one reads
// it (openfailurereporter.h). nullptr, the default, for none. Safe to change
// from any thread; a call under way when it changes may still run.
using ConsoleListener = void (*)(const std::string& text);
void setConsoleListener(ConsoleListener listener);
