// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "stdoutcapture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Swaps descriptor 1 for an unlinked temporary file; take() swaps it back and reads the file, and
// the destructor calls it too.
StdoutCapture::StdoutCapture()
{
    std::fflush(stdout);
    char path[] = "/tmp/quorvella-stdout-XXXXXX";
    file = mkstemp(path);
    unlink(path);
    saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    take();
}

std::string StdoutCapture::take()
{
    if (saved < 0)
        return std::string();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    saved = -1;
    std::string text;
    char chunk[512];
    ssize_t n;
    // Writing through the duplicate moved the shared file offset to the end, so reading has to
    // start over.
    lseek(file, 0, SEEK_SET);
    while ((n = read(file, chunk, sizeof chunk)) > 0)
        text.append(chunk, std::size_t(n));
    close(file);
    return text;
}
