// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "childprocess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

// Forks a child whose standard output goes into a pipe, and drains the pipe before reaping the
// child, so that long output cannot block it.
ChildResult runInChild(const std::function<void()>& body)
{
    ChildResult result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return result;
    // Text still buffered here would be copied by fork and turn up in the captured output.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        body();
        std::fflush(stdout);
        _exit(0);
    }
    // While this write end stayed open, read() would never report end of file.
    close(pipeEnds[1]);
    char chunk[512];
    ssize_t n;
    while ((n = read(pipeEnds[0], chunk, sizeof chunk)) > 0)
        result.output.append(chunk, std::size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    return result;
}
