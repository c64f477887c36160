// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "startup.h"
#include "support/capturefile.h"
#include "support/programrun.h"

#include <gtest/gtest.h>

namespace {

constexpr std::size_t kSeconds = 8000;

// The greeting on a screen of `resolution` ("1920x1080") whose left edge is at
// `left`: the numbers are written out in each case, the words once here.
std::string banner(const char* resolution, const char* left)
{
    return std::string("Welcome to Quorvella.\nYour screen resolution is ") + resolution +
           ". Parsing at center of the screen" + left + "\n";
}

struct RectangleCase {
    QRect screen;
    QRect window;
    std::string banner;
};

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
    EXPECT_EQ(getWindowRectangle(c.screen), c.window);
    EXPECT_EQ(getWelcomeBanner(c.screen), c.banner);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, StartupRectangle,
    ::testing::Values(
        RectangleCase{{0, 0, 1920, 1080}, {480, 216, 960, 648}, banner("1920x1080", "0")},
        // 1366 / 4 and 768 / 5 round toward zero; 3 * 768 is taken before the division.
        RectangleCase{{0, 0, 1366, 768}, {341, 153, 683, 460}, banner("1366x768", "0")},
        // A second screen at x = 1920: the rectangle ignores its origin, the banner ends in it.
        // Half of 1280 is less than the form's 683, which fits from 320 on.
        RectangleCase{{1920, 0, 1280, 1024}, {320, 204, 683, 614}, banner("1280x1024", "1920")},
        // 1920 x 1080 at QT_SCALE_FACTOR=2: 960 / 4 + 683 = 923 still ends on the screen.
        RectangleCase{{0, 0, 960, 540}, {240, 108, 683, 324}, banner("960x540", "0")},
        RectangleCase{{0, 0, 1024, 768}, {256, 153, 683, 460}, banner("1024x768", "0")},
        // 200 + 683 would pass the right edge: the window ends at 800, 117 = 800 - 683.
        RectangleCase{{0, 0, 800, 600}, {117, 120, 683, 360}, banner("800x600", "0")},
        // The same on a second screen: the right edge is 800 in the rectangle's
        // coordinates too, since its origin is left out.
        RectangleCase{{1366, 0, 800, 600}, {117, 120, 683, 360}, banner("800x600", "1366")},
        // Narrower than the form: the whole width, from the left edge.
        RectangleCase{{0, 0, 640, 480}, {0, 96, 640, 288}, banner("640x480", "0")},
        // A wide screen left of the origin keeps a quarter of its width, as on any other.
        RectangleCase{{-1920, 0, 1920, 1080}, {480, 216, 960, 648}, banner("1920x1080", "-1920")}));

TEST(Program, WithoutACaptureDevicePrintsOnlyTheErrorAndExitsWithOne)
{
    CaptureFile none = CaptureFile::withoutDefault();
    const ProgramResult run = runProgram({{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out, "Capture open error: No such file or directory\n");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
}

TEST(Program, GreetsTunesAndClosesWithStatusZero)
{
    CaptureFile tone(CaptureFile::sineSamples(30 * kSeconds, 440.0, 8000));
    const ProgramResult run = runWithProbe({{"QUORVELLA_CLOSE_AFTER_READS", "40"}});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out, banner("800x600", "0"));
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("note=A "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("probe main-thread-alsa-calls=0\n"), std::string::npos)
        << "the window's thread called libasound";
    // The desktop matches the window to its entry and shows the icon, built in
    // since this copy is not installed.
    EXPECT_NE(run.err.find("probe identity desktop=org.quorvella.Quorvella icon=drawn\n"),
              std::string::npos)
        << run.err;
}

} // namespace
