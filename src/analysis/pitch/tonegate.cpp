// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/pitch/tonegate.h"

namespace pitch {

bool standsAsTone(Spectrum& spectrum, int peak)
{
    return spectrum[peak] > kToneProminence * spectrum.floorAround(peak).median;
}

} // namespace pitch
