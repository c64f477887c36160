// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <memory>

struct CaptureChannel;

// One capture thread's work, from its first open to its last close
// (MicManager's header tells the design): opens "default" (again, at most
// every reopen interval, after a loss), reads it in whole blocks, hands them
// over and tells the window through `channel`, and waits on the device when
// it is dry. Returns when the window asks the thread to end or gives it up;
// call it as the body of the thread, which then holds the channel alone.
void runCapture(std::shared_ptr<CaptureChannel> channel);
