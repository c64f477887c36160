// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// Writes a 440 Hz tone to a FIFO at the real rate for the capture figures.
// Usage: quorvella_pacedfeed FIFO SECONDS [STALL_AFTER_SECONDS STALL_SECONDS] [--drop] [--close]
// With --drop the sound of the stall is lost rather than delayed, as a sound
// server that drops what it could not deliver. With --close the FIFO is
// closed after the last block (the device goes away); otherwise the feeder
// holds it open, silent, until it is killed.
// "--config FIFO" prints the ALSA configuration for that FIFO instead.
#include "mathconstants.h"
#include "pacedfifo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--config") == 0) {
        std::fputs(getPacedConfig(argv[2]).c_str(), stdout);
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FIFO SECONDS [STALL_AFTER STALL_SECONDS] [--close]\n",
                     argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    std::vector<FeedStall> stalls;
    int next = 3;
    if (argc >= 5 && std::strcmp(argv[3], "--close") != 0) {
        stalls.push_back(
            {std::size_t(std::atof(argv[3]) * 8000 / 256), int(std::atof(argv[4]) * 1000)});
        next = 5;
        if (argc > next && std::strcmp(argv[next], "--drop") == 0) {
            stalls.back().dropsSound = true;
            ++next;
        }
    }
    const bool closeAtEnd = argc > next && std::strcmp(argv[next], "--close") == 0;
    std::vector<short> samples(std::size_t(seconds * 8000));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(std::lround(8000 * std::sin(2 * kPi * 440.0 * double(i) / 8000)));
    std::atomic<bool> stop{false};
    feedPaced(argv[1], samples, stalls, stop, closeAtEnd);
    return 0;
}
