// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The real program on PulseAudio, the sound server of desktops without
// PipeWire: ALSA's "default" through ALSA's pulse plugin, a null sink's
// monitor as the default source, and a tone played into the sink at the
// real rate. Skipped where the daemon could not be fetched.
#include "support/programrun.h"
#include "support/pulseaudiosession.h"
#include "support/sessionprogram.h"

#include <gtest/gtest.h>

namespace {

using namespace sessionprogram;

using PulseAudioProgram = SessionTest<PulseAudioSession>;

TEST_F(PulseAudioProgram, ReadsTheToneOfTheDefaultSource)
{
    expectReadsTone(runProgram(programEnvironment({{"QUORVELLA_CLOSE_AFTER_MS", "2500"}})), "A",
                    kA4);
}

} // namespace
