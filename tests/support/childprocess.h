// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <functional>
#include <string>

struct ChildResult {
    std::string output; // everything the child wrote to standard output
    bool exited = false;
    int status = -1;
};

// Runs `body` in a forked child with standard output captured; a body that
// returns ends the child with status 0.
ChildResult runInChild(const std::function<void()>& body);
