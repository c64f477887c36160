// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The sounds of the side-by-side figures (synthesizeSound).
//   bench_pacedplay SOUND FIFO         writes SOUND to FIFO at the real rate,
//                                      256 frames every 32 ms, until killed
//   bench_pacedplay SOUND FILE SECONDS writes SECONDS of SOUND as raw S16_LE
//                                      to FILE at once, for other players
#include "support/pacedfifo.h"
#include "synthesis.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
// Long enough for any one measurement; the paced writer then falls silent.
constexpr double kPacedSeconds = 3600;
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s SOUND FIFO | %s SOUND FILE SECONDS\n", argv[0], argv[0]);
        return 2;
    }
    const std::vector<short> samples =
        synthesizeSound(argv[1], argc == 4 ? std::atof(argv[3]) : kPacedSeconds);
    if (samples.empty()) {
        std::fprintf(stderr, "%s: no sound named %s\n", argv[0], argv[1]);
        return 2;
    }
    if (argc == 4) {
        std::FILE* out = std::fopen(argv[2], "wb");
        if (!out || std::fwrite(samples.data(), sizeof(short), samples.size(), out) !=
                        samples.size() ||
            std::fclose(out) != 0) {
            std::perror(argv[2]);
            return 1;
        }
        return 0;
    }
    std::atomic<bool> stop{false};
    feedPaced(argv[2], samples, {}, stop, false);
    return 0;
}
