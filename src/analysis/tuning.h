// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

#pragma once

// How near the note a reading lies, by the size of its deviation in cents:
// in tune within kInTuneCents, close within kCloseCents, off beyond. The
// views colour a reading by it. Plain values: any thread.
enum class Tuning { InTune, Close, Off };

constexpr int kInTuneCents = 5;
constexpr int kCloseCents = 15;

Tuning getTuning(int cents);
