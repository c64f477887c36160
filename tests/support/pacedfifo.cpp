// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "pacedfifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {
// Feeds samples into a FIFO at the pace of a live sound device, and sets up the directory, FIFO
// and ALSA configuration that make it the "default" PCM. The PacedFifo constructor starts a thread
// that runs feedPaced(), which waits for a reader and then writes block by block against absolute
// deadlines on the monotonic clock. The atomics `stop` and `written` are what the two threads
// share: the destructor sets the first to end the writer, and waitUntilWritten() polls the second.
constexpr std::size_t kBlock = 256;
constexpr std::size_t kRate = 8000;
// Must stay kBlock / kRate: 256 / 8000 s is 32 ms.
constexpr long kBlockNanoseconds = 32000000;
constexpr int kFifoBytes = 8 * kBlock * sizeof(short);

void advance(timespec& t, long nanoseconds)
{
    t.tv_nsec += nanoseconds;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

bool isBefore(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Opens the FIFO for writing once a reader has it open, or -1 on `stop`.
int openWhenRead(const std::string& path, const std::atomic<bool>& stop)
{
    while (!stop) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            // The non-blocking open fails while nobody reads, which lets the loop look at `stop`.
            // From here on write() has to block, so that a full FIFO holds the writer back.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            fcntl(fd, F_SETPIPE_SZ, kFifoBytes);
            return fd;
        }
        usleep(5000);
    }
    return -1;
}

// Sleeps until `t` in steps, so that `stop` is seen within 50 ms.
void sleepUntil(const timespec& t, const std::atomic<bool>& stop)
{
    while (!stop) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        timespec step = now;
        advance(step, 50000000);
        // True when `t` is at most 50 ms away or already past; an absolute sleep to a past time
        // returns at once.
        const bool last =
            step.tv_sec > t.tv_sec || (step.tv_sec == t.tv_sec && step.tv_nsec >= t.tv_nsec);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, last ? &t : &step, nullptr);
        if (last)
            return;
    }
}
} // namespace

std::size_t feedPaced(const std::string& path, const std::vector<short>& samples,
                      const std::vector<FeedStall>& stalls, const std::atomic<bool>& stop,
                      bool closeAtEnd, std::atomic<bool>* written)
{
    const int fd = openWhenRead(path, stop);
    if (fd < 0)
        return 0;
    timespec next{};
    // The schedule starts only when a reader is there, so waiting for it leaves no blocks overdue.
    clock_gettime(CLOCK_MONOTONIC, &next);
    std::size_t blocks = 0;
    bool catchingUp = false;
    // Only whole blocks are written: of 1000 samples, three blocks go out and the last 232 are
    // left.
    for (std::size_t first = 0; first + kBlock <= samples.size() && !stop; first += kBlock) {
        const auto bytes = kBlock * sizeof(short);
        if (write(fd, samples.data() + first, bytes) != ssize_t(bytes))
            break; // the reader has gone
        ++blocks;
        advance(next, kBlockNanoseconds);
        for (const FeedStall& stall : stalls)
            if (stall.afterBlock == blocks) {
                // `next` stays where it was, so after the pause the writer is behind schedule.
                // Each block then moves `next` by 32 ms but takes 8 ms, gaining 24: a 240 ms pause
                // is made up in about ten blocks.
                if (stall.catchesUp) {
                    // The blocks due meanwhile are written late, faster.
                    timespec resume = next;
                    advance(resume, long(stall.milliseconds) * 1000000L);
                    sleepUntil(resume, stop);
                    catchingUp = true;
                    continue;
                }
                advance(next, long(stall.milliseconds) * 1000000L);
                // Skips whole blocks, rounded down: 1000 ms is 8000 frames, so 31 blocks or 7936
                // frames are passed over.
                if (stall.dropsSound)
                    first += std::size_t(stall.milliseconds) * kRate / 1000 / kBlock * kBlock;
            }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        catchingUp = catchingUp && isBefore(next, now);
        if (catchingUp) {
            advance(now, kBlockNanoseconds / kCatchUpSpeed);
            sleepUntil(now, stop);
        } else {
            sleepUntil(next, stop);
        }
    }
    // Stays unset if no reader ever came, as that returned above.
    if (written)
        *written = true;
    while (!closeAtEnd && !stop)
        usleep(20000);
    close(fd);
    return blocks;
}

std::string getPacedConfig(const std::string& fifo)
{
    return "pcm_type.quorvellapaced { lib \"" QUORVELLA_PACED_PLUGIN "\" }\n"
           "pcm.!default { type quorvellapaced; fifo \"" +
           fifo + "\" }\n";
}

PacedFifo::PacedFifo(std::vector<short> samples, std::vector<FeedStall> stalls, Reader reader,
                     End end)
{
    // A write to a FIFO whose reader has gone must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvella-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    directory = pattern;
    const std::string fifo = directory + "/sound";
    if (mkfifo(fifo.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    configPath = directory + "/asound.conf";
    std::ofstream(configPath) << (reader == Reader::PacedPlugin
                                      ? getPacedConfig(fifo)
                                      : "pcm.!default { type file; slave.pcm { type null }; "
                                        "file \"/dev/null\"; infile \"" +
                                            fifo + "\"; format \"raw\" }\n");
    // Set before the thread starts, once the FIFO and the configuration exist.
    setenv("ALSA_CONFIG_PATH", configPath.c_str(), 1);
    writer =
        std::thread([this, fifo, end, samples = std::move(samples), stalls = std::move(stalls)] {
            feedPaced(fifo, samples, stalls, stop, end == End::Close, &written);
        });
}

bool PacedFifo::waitUntilWritten(int timeoutSeconds)
{
    // Polls every 10 ms, 100 times per second of timeout.
    for (long waited = 0; !written && waited < timeoutSeconds * 100L; ++waited)
        usleep(10000);
    return written;
}

PacedFifo::~PacedFifo()
{
    // Has to precede join(), since a writer holding the FIFO open leaves its loop only on `stop`.
    // The directory goes last, when the thread no longer uses the FIFO.
    stop = true;
    writer.join();
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}
