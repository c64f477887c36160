// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "window/framefitter.h"

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

struct FitCase {
    const char* why;
    QRect freeArea;
    QRect wanted;
    QMargins frame;
    QRect expected;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.why;
}

// A title bar of 30 px and borders of 4 px, as a window manager may draw them.
const QMargins kFrame(4, 30, 4, 4);

class FrameFitting : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(FrameFitting, FrameEndsInsideTheFreeArea)
{
    const FitCase c = GetParam();
    const QRect fitted = FrameFitter(c.freeArea).getGeometry(c.wanted, c.frame);
    EXPECT_EQ(fitted, c.expected);
    EXPECT_TRUE(c.freeArea.contains(fitted.marginsAdded(c.frame)));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FrameFitting,
    ::testing::Values(
        FitCase{"fits where it stands", {0, 0, 1024, 768}, {256, 153, 683, 514}, kFrame,
                {256, 153, 683, 514}},
        // 800 x 600: the Debug view from where the program opens it, 120 + 514
        // + 4 = 638, 38 past the bottom, and 117 + 683 + 4, 4 past the right edge.
        FitCase{"Debug view on 800 x 600", {0, 0, 800, 600}, {117, 120, 683, 514}, kFrame,
                {113, 82, 683, 514}},
        FitCase{"without a frame", {0, 0, 800, 600}, {117, 120, 683, 514}, {},
                {117, 86, 683, 514}},
        // A 32 px panel at the top: the frame may start no higher than 32.
        FitCase{"taller than the area below a panel", {0, 32, 800, 568}, {117, 120, 683, 600},
                kFrame, {113, 62, 683, 534}},
        FitCase{"past the right edge", {0, 0, 800, 600}, {480, 50, 683, 114}, kFrame,
                {113, 50, 683, 114}},
        FitCase{"wider than the area", {0, 0, 400, 300}, {120, 60, 683, 114}, kFrame,
                {4, 60, 392, 114}},
        FitCase{"above and left of the area", {0, 0, 800, 600}, {-50, 10, 683, 114}, kFrame,
                {4, 30, 683, 114}},
        // 1920 x 1080 at a scale of 2: 960 x 540 logical pixels.
        FitCase{"Debug view at a scale of 2", {0, 0, 960, 540}, {240, 108, 683, 514}, kFrame,
                {240, 30, 683, 506}},
        FitCase{"on a second screen to the right", {1920, 0, 1280, 1024}, {2000, 950, 683, 114},
                kFrame, {2000, 906, 683, 114}}));

} // namespace
