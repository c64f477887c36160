// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

// What the benchmarks that run the real program share.
#include "support/programrun.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

// Wall-clock seconds, on the clock the probe prints its times with.
inline double getWallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Ends the benchmark `bench` with `what`, and the end of the program's
// output when one is given.
[[noreturn]] inline void failBench(const char* bench, const std::string& what,
                                   const RunningProgram* program = nullptr)
{
    std::fprintf(stderr, "%s: %s\n", bench, what.c_str());
    if (program) {
        const std::string err = program->getErr();
        std::fprintf(stderr, "%s\n%s\n", program->getOut().c_str(),
                     err.substr(err.size() > 3000 ? err.size() - 3000 : 0).c_str());
    }
    std::exit(1);
}
