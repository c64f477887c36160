// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "startup.h"

QRect getWindowRectangle(const QRect& screen)
{
    const int w = screen.width();
    const int h = screen.height();
    return QRect(w / 4, h / 5, w / 2, (3 * h) / 5);
}

std::string getWelcomeBanner(const QRect& screen)
{
    return "Welcome to Quorvella.\nYour screen resolution is " + std::to_string(screen.width()) +
           "x" + std::to_string(screen.height()) + ". Parsing at center of the screen" +
           std::to_string(screen.left()) + "\n";
}
