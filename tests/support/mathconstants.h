// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

// The tests' one value of pi, for the tones they make.
constexpr double kPi = 3.14159265358979323846;
