// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <QIcon>
#include <QRect>
#include <string>

// The application's id: the desktop entry's name without ".desktop", and the
// icon's name in the icon theme.
constexpr char kApplicationId[] = "org.quorvella.Quorvella";

// Where the window opens on a screen of the given geometry: a quarter of the
// width in from the left, a fifth of the height down, half as wide and three
// fifths as tall. Integer division, in absolute desktop coordinates: the
// screen's own origin is not added. Where half the width is less than the
// form's width (Tuner::kWindowWidth, 683 px) the window has the form's width,
// or the screen's if that is less, and moves left as far as it must to end
// within the screen's width: 800 x 600 gives 117, 120, 683 x 360.
QRect getWindowRectangle(const QRect& screen);

// Opens /dev/null on each of standard input, output and error that is
// closed, so that the three always stand for the program's streams: closed,
// the next descriptor opened (a memory file, a sound server's socket or
// shared memory) would take the number, and what the program writes on
// standard output would land in it. Call first thing in main, before any
// other thread or library opens a descriptor.
void openStandardStreams();

// The two-line greeting, ending in the screen's left coordinate and "\n".
std::string getWelcomeBanner(const QRect& screen);

// The application's icon: kApplicationId from the icon theme where it is
// installed, else the copy built into the program (the same SVG), so that an
// uninstalled build has it too. Drawing it needs Qt's SVG plug-in. Call once
// the application object exists.
QIcon getApplicationIcon();
