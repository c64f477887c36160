// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <string>

// Sends this process's standard output to a temporary file until take().
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    // Restores standard output and returns what was written meanwhile.
    std::string take();

private:
    int saved = -1;
    int file = -1;
};
