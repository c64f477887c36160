// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

#include "analysis/tuning.h"

#include <cstdlib>

Tuning getTuning(int cents)
{
    const int size = std::abs(cents);
    return size <= kInTuneCents  ? Tuning::InTune
           : size <= kCloseCents ? Tuning::Close
                                 : Tuning::Off;
}
