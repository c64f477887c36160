// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "startup.h"
#include "support/capturefile.h"
#include "support/programrun.h"

#include <gtest/gtest.h>

namespace {

// Checks the opening rectangle and banner as plain functions of a screen, then runs the whole
// program and judges it by its output streams and exit status. A capture file is set up before
// each run and stays in scope until the checks are done. The exit status counts only if the run
// ended by itself, so timedOut and exited are checked beside it.
constexpr std::size_t kSeconds = 8000;

struct RectangleCase {
    QRect screen;
    QRect window;
    const char* banner;
};

// GoogleTest finds this through the argument's namespace and uses it to name the case, as in
// 1280x1024+1920.
void PrintTo(const RectangleCase& c, std::ostream* os)
{
    *os << c.screen.width() << "x" << c.screen.height() << "+" << c.screen.x();
}

class StartupRectangle : public ::testing::TestWithParam<RectangleCase>
{
};

TEST_P(StartupRectangle, CentresTheWindowInAbsoluteCoordinates)
{
    const RectangleCase c = GetParam();
    // x is a quarter of the width, y a fifth of the height, and the size half by three fifths:
    // 1920x1080 gives 480, 216, 960 and 648.
    EXPECT_EQ(getWindowRectangle(c.screen), c.window);
    EXPECT_EQ(getWelcomeBanner(c.screen), c.banner);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, StartupRectangle,
    ::testing::Values(
        RectangleCase{{0, 0, 1920, 1080},
                      {480, 216, 960, 648},
                      "Welcome to Quorvella.\nYour screen resolution is 1920x1080. "
                      "Parsing at center of the screen0\n"},
        // 1366 / 4 and 768 / 5 round toward zero; 3 * 768 is taken before the division.
        RectangleCase{{0, 0, 1366, 768},
                      {341, 153, 683, 460},
                      "Welcome to Quorvella.\nYour screen resolution is 1366x768. "
                      "Parsing at center of the screen0\n"},
        // A second screen at x = 1920: the rectangle ignores its origin, the banner ends in it.
        RectangleCase{{1920, 0, 1280, 1024},
                      {320, 204, 640, 614},
                      "Welcome to Quorvella.\nYour screen resolution is 1280x1024. "
                      "Parsing at center of the screen1920\n"}));

TEST(Program, WithoutACaptureDevicePrintsOnlyTheErrorAndExitsWithOne)
{
    CaptureFile none = CaptureFile::withoutDefault();
    const ProgramResult run = runProgram({{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_FALSE(run.timedOut);
    // The exact match also proves that no banner comes before the error.
    EXPECT_EQ(run.out, "Capture open error: No such file or directory\n");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
}

TEST(Program, GreetsTunesAndClosesWithStatusZero)
{
    CaptureFile tone(CaptureFile::sineSamples(30 * kSeconds, 440.0, 8000));
    const ProgramResult run = runWithProbe({{"QUORVELLA_CLOSE_AFTER_READS", "40"}});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out, "Welcome to Quorvella.\nYour screen resolution is 800x600. "
                       "Parsing at center of the screen0\n");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    // The space after A keeps a sharp such as "note=A#" from matching.
    EXPECT_NE(run.err.find("note=A "), std::string::npos) << run.err;
}

} // namespace
