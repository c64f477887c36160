// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The real program, on capture fed from a file and the offscreen screen,
// with the probe preloaded: capture faults at chosen reads and hostile sound.
#include "capture/capturereader.h"

#include "support/capturefaults.h"
#include "support/capturefile.h"
#include "support/mathconstants.h"
#include "support/programrun.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

namespace {

constexpr int kBlock = 256;

struct FaultCase {
    const char* fault;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.fault;
}

class ProgramFault : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(ProgramFault, TunerGoesOnToShowTheNoteAfterTheFault)
{
    // A4 until block 44, E5 (659.26 Hz) after; the fault hits read 40.
    CaptureFile file(concat(CaptureFile::sineSamples(44 * kBlock, 440.0, 8000),
                            CaptureFile::sineSamples(80 * kBlock, 659.255, 8000)));
    const ProgramResult run =
        runWithProbe({{"QUORVELLA_FAULTS", std::string(GetParam().fault) + "@40"},
                      {"QUORVELLA_CLOSE_AFTER_READS", "100"}});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto readings = getProbeReadings(run.err);
    // Less the refreshes held after an overrun or a suspend while the ring refills.
    ASSERT_GE(readings.size(), 80u);
    const ProbeReading& before = readings[39];
    EXPECT_EQ(before.note, "A");
    const ProbeReading& last = readings.back();
    EXPECT_EQ(last.note, "E");
    EXPECT_NEAR(last.lcd, 659.255, 0.01);
    EXPECT_EQ(run.out.find("Capture error"), std::string::npos);
}

TEST_P(ProgramFault, NoStaleBlockReachesTheDisplays)
{
    // Block b holds 16 b throughout, so the waveform's first value names the
    // block the refresh showed: each refresh must show the next one.
    std::vector<short> blocks;
    for (int b = 1; b <= 120; ++b)
        blocks.insert(blocks.end(), kBlock, short(16 * b));
    CaptureFile file(blocks);
    const ProgramResult run =
        runWithProbe({{"QUORVELLA_FAULTS", std::string(GetParam().fault) + "@20"},
                      {"QUORVELLA_CLOSE_AFTER_READS", "76"}});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0);
    const auto readings = getProbeReadings(run.err);
    ASSERT_GE(readings.size(), 55u);
    // A short read's block waits for its other half and breaks nothing; an
    // overrun or a suspend breaks the sound, and the displays hold still
    // until the 16th block after the break, which fills the ring anew.
    const bool breaks = std::string(GetParam().fault) != "short";
    int holds = 0;
    for (std::size_t i = 1; i < readings.size(); ++i) {
        const double step = readings[i].wave - readings[i - 1].wave;
        if (step == 1.0)
            continue;
        EXPECT_TRUE(breaks && step == 16.0 && holds == 0)
            << "a step of " << step << " after read " << readings[i].read;
        ++holds;
    }
    EXPECT_EQ(holds, breaks ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, ProgramFault,
                         ::testing::Values(FaultCase{"overrun"}, FaultCase{"suspend"},
                                           FaultCase{"short"}));

const std::string kBanner = "Welcome to Quorvella.\nYour screen resolution is 800x600. "
                            "Parsing at center of the screen0\n";

struct LossCase {
    const char* why;
    const char* faults; // as the seam's scheduleFromText
    const char* closeAfterMs;
    const char* error; // ALSA's text, told once on the console and the status bar
    long readsAtMost;  // reads before only opens are tried; -1: reading goes on
};

void PrintTo(const LossCase& c, std::ostream* os)
{
    *os << c.why;
}

class ProgramDeviceLoss : public ::testing::TestWithParam<LossCase>
{
};

TEST_P(ProgramDeviceLoss, IsToldOnceAndTheWindowGoesOn)
{
    const LossCase c = GetParam();
    CaptureFile file(CaptureFile::sineSamples(200 * kBlock, 440.0, 8000));
    const ProgramResult run = runWithProbe(
        {{"QUORVELLA_FAULTS", c.faults}, {"QUORVELLA_CLOSE_AFTER_MS", c.closeAfterMs}});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << "the window still closes normally";
    const std::string told = std::string("Capture error: ") + c.error;
    EXPECT_EQ(run.out, kBanner + told + "\n");
    const bool comesBack = c.readsAtMost < 0;
    std::vector<std::string> texts{told};
    if (comesBack)
        texts.push_back("");
    std::vector<std::string> statuses = getProbeStatusTexts(run.err);
    // Read again from its start, the unpaced file may reach its end before
    // the window closes: that is no sound.
    if (comesBack && statuses.size() == 3 && statuses.back() == "No sound from the capture device")
        statuses.pop_back();
    EXPECT_EQ(statuses, texts);
    const auto readings = getProbeReadings(run.err);
    if (comesBack) {
        const auto after = std::count_if(readings.begin(), readings.end(),
                                         [](const ProbeReading& r) { return r.read > 31; });
        EXPECT_GT(after, 10) << "refreshes go on after the reopen";
        ASSERT_FALSE(readings.empty());
        EXPECT_EQ(readings.back().note, "A");
        return;
    }
    // Reads 0 to 30, then a few failed reads at most: no spinning on a dead
    // stream, only tries to open.
    const long reads = getProbeReadCount(run.err);
    EXPECT_GE(reads, 31);
    EXPECT_LE(reads, c.readsAtMost);
    // For the record: the idle seconds of a lost device cost next to nothing.
    ::testing::Test::RecordProperty("cpu_seconds", std::to_string(run.cpuSeconds));
}

INSTANTIATE_TEST_SUITE_P(
    Losses, ProgramDeviceLoss,
    ::testing::Values(LossCase{"device gone", "lost@30", "2500", "No such device", 31},
                      // Gone at read 30; the first open after it fails, the next one works.
                      LossCase{"device back", "lost@30:1", "4000", "No such device", -1},
                      // Every read fails with -EPIPE while recovery reports success.
                      LossCase{"dead server", "serverdied@30", "2500", "Broken pipe",
                               30 + CaptureReader::kFailedReadsToLoss},
                      // Every open works and every read after it fails: one
                      // line and one status for the whole time, not one each
                      // reopen (two in the time). The reads of at most four.
                      LossCase{"reads fail for ever", "readsfail@30", "2500", "Input/output error",
                               31 + 4 * (capturefaults::kDryReadsAfterOpen + 1)}));

TEST(ProgramSuspend, WindowStaysLiveAndSaysSoThroughASuspendThatLasts)
{
    // Suspended at read 30 for 150 resume tries, one a tick: three seconds or
    // more. The probe reports every stretch of a second or more in which its
    // 5 ms timer could not run.
    CaptureFile file(CaptureFile::sineSamples(200 * kBlock, 440.0, 8000));
    const ProgramResult run = runWithProbe({{"QUORVELLA_FAULTS", "longsuspend@30:150"},
                                            {"QUORVELLA_PROBE_GAPS", "1000"},
                                            {"QUORVELLA_CLOSE_AFTER_READS", "90"}});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.find("probe gap "), std::string::npos) << "the event loop was held";
    EXPECT_EQ(getProbeStatusTexts(run.err),
              (std::vector<std::string>{"No sound from the capture device", ""}));
    const auto readings = getProbeReadings(run.err);
    ASSERT_FALSE(readings.empty());
    EXPECT_GT(readings.back().read, 60);
    EXPECT_EQ(readings.back().note, "A");
    EXPECT_EQ(run.out, kBanner);
}

TEST(ProgramHang, ReadThatNeverReturnsLeavesTheProcessFreeToEnd)
{
    // The window closes while the capture thread is stuck in its read: the
    // process ends at once all the same, its stuck thread with it.
    CaptureFile file(CaptureFile::sineSamples(100 * kBlock, 440.0, 8000));
    const ProgramResult run =
        runProgram(printingProbeEnvironment(
                       {{"QUORVELLA_FAULTS", "hang@30"}, {"QUORVELLA_CLOSE_AFTER_MS", "1000"}}),
                   10);
    ASSERT_FALSE(run.timedOut) << "the process did not end after its window closed";
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(getProbeReadCount(run.err), 31) << "reads 0 to 30, the last one stuck";
}

struct OutputCase {
    const char* why;
    bool reader; // the pipe has a reader, which never reads
};

void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.why;
}

class ProgramOutput : public ::testing::TestWithParam<OutputCase>
{
};

TEST_P(ProgramOutput, StandardOutputThatTakesNothingNeverHoldsTheProgram)
{
    // "quorvella | head -n 2" once head has gone, or a reader that is stuck:
    // the banner and the "Capture error" line meet a pipe that takes nothing.
    CaptureFile file(CaptureFile::sineSamples(100 * kBlock, 440.0, 8000));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    if (GetParam().reader) {
        // Filled to the brim, then made blocking again, as a shell leaves it.
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const std::string chunk(4096, 'x');
        while (write(ends[1], chunk.data(), chunk.size()) > 0) {
        }
        fcntl(ends[1], F_SETFL, 0);
    } else {
        close(ends[0]);
    }
    char errPath[] = "/tmp/quorvella-err-XXXXXX";
    const int errFile = mkstemp(errPath);
    auto environment = probeEnvironment();
    environment["QT_QPA_PLATFORM"] = "offscreen";
    environment["QUORVELLA_FAULTS"] = "lost@30";
    // Closed once the error has been told, as a user would on seeing it.
    const std::string closePath = std::string(errPath) + "-close";
    environment["QUORVELLA_PROBE_CLOSE_FILE"] = closePath;
    environment["QUORVELLA_PROBE"] = "1";
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(ends[1], STDOUT_FILENO);
        dup2(errFile, STDERR_FILENO);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        execl(QUORVELLA_BINARY, QUORVELLA_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    int status = 0;
    const char* const toldError = "probe status=Capture error: No such device";
    bool closing = false;
    // A program held by the pipe would never end: bounded, then killed.
    const bool ended = waitUntil(
        [&] {
            if (!closing) {
                std::ifstream told(errPath);
                const std::string text((std::istreambuf_iterator<char>(told)), {});
                closing = text.find(toldError) != std::string::npos &&
                          std::ofstream(closePath).good();
            }
            return waitpid(pid, &status, WNOHANG) == pid;
        },
        20000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (GetParam().reader)
        close(ends[0]);
    close(errFile);
    std::ifstream err(errPath);
    const std::string errText((std::istreambuf_iterator<char>(err)), {});
    unlink(errPath);
    unlink(closePath.c_str());
    ASSERT_TRUE(ended) << "held by its standard output";
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(getProbeReadCount(errText), 31) << "it ran on after the error line";
    EXPECT_NE(errText.find(toldError), std::string::npos) << errText;
}

INSTANTIATE_TEST_SUITE_P(Pipes, ProgramOutput,
                         ::testing::Values(OutputCase{"closed pipe", false},
                                           OutputCase{"full pipe", true}));

struct HostileCase {
    const char* name;
    std::vector<short> samples;
    bool readsNothing; // no reading at the end: LCD 0, no note, both bars 0
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<short> generate(std::size_t count, short (*sample)(std::size_t, std::mt19937&))
{
    std::mt19937 random(99);
    std::vector<short> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = sample(i, random);
    return samples;
}

constexpr std::size_t kLength = 60 * kBlock;

short clippedSine(std::size_t i, std::mt19937&)
{
    return short(std::clamp(60000 * std::sin(2 * kPi * 200 * double(i) / 8000), -32768.0, 32767.0));
}

short noise(std::size_t, std::mt19937& random)
{
    return short(std::uniform_int_distribution<int>(-32768, 32767)(random));
}

short square(std::size_t i, std::mt19937&)
{
    return (i / 20) % 2 ? short(-32768) : short(32767);
}

short switching(std::size_t i, std::mt19937& random)
{
    // A different kind of sound every block.
    switch ((i / kBlock) % 5) {
    case 0:
        return 0;
    case 1:
        return 32767;
    case 2:
        return square(i, random);
    case 3:
        return noise(i, random);
    default:
        return short(20000 * std::sin(2 * kPi * 3990 * double(i) / 8000));
    }
}

std::vector<HostileCase> hostileSounds()
{
    return {
        {"silence", std::vector<short>(kLength, 0), true},
        {"full-scale DC", std::vector<short>(kLength, 32767), true},
        {"negative full-scale DC", std::vector<short>(kLength, -32768), true},
        {"full-scale square", generate(kLength, square), false},
        {"full-scale noise", generate(kLength, noise), true},
        {"sine clipped at -32768", generate(kLength, clippedSine), false},
        {"20 Hz hum", CaptureFile::sineSamples(kLength, 20.0, 20000), false},
        {"tone at 3990 Hz", CaptureFile::sineSamples(kLength, 3990.0, 20000), false},
        {"fast switches", generate(kLength, switching), false},
    };
}

class HostileSound : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P(HostileSound, EveryDisplayStaysInRange)
{
    static const std::set<std::string> names = {"A",  "Bb", "B", "C",  "C#", "D",
                                                "Eb", "E",  "F", "F#", "G",  "Ab"};
    const HostileCase& c = GetParam();
    CaptureFile file(c.samples);
    const ProgramResult run = runWithProbe({{"QUORVELLA_CLOSE_AFTER_READS", "50"}});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto readings = getProbeReadings(run.err);
    ASSERT_GE(readings.size(), 45u);
    for (const ProbeReading& r : readings) {
        EXPECT_TRUE(std::isfinite(r.lcd) && r.lcd >= 0 && r.lcd <= 4000) << r.lcd;
        EXPECT_TRUE(r.pos >= 0 && r.pos <= 100 && r.neg >= 0 && r.neg <= 100);
        if (r.note.empty())
            EXPECT_TRUE(r.lcd == 0 && r.pos == 0 && r.neg == 0)
                << "no note, but a reading at read " << r.read;
        else
            EXPECT_EQ(names.count(r.note), 1u) << "'" << r.note << "' at read " << r.read;
    }
    if (c.readsNothing) {
        const ProbeReading& last = readings.back();
        EXPECT_EQ(last.lcd, 0.0);
        EXPECT_EQ(last.note, "");
        EXPECT_EQ(last.pos, 0);
        EXPECT_EQ(last.neg, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sounds, HostileSound, ::testing::ValuesIn(hostileSounds()));

} // namespace
