// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

// Faults injected into the capture at chosen reads. Linked into a test (or
// preloaded into the program), this wraps the real snd_pcm_readi and
// snd_pcm_recover of libasound; reads are counted from 0 since the last
// reset(), and only the scheduled ones are disturbed.
namespace capturefaults {

enum class Fault {
    Overrun,      // the read fails with -EPIPE; no frames are taken
    Suspend,      // the read fails with -ESTRPIPE; no frames are taken
    ShortRead,    // the read takes half the frames asked for
    DeviceLost,   // this read and every later one fail with -ENODEV
    RecoverFails, // the read fails with -EPIPE and recovery with -ENODEV
    Interrupted,  // the read fails with -EINTR, as when a signal arrives
    WouldBlock,   // the read fails with -EAGAIN; no frames are taken
};

void reset();
void schedule(long read, Fault fault);
// Parses "overrun@20,suspend@40,short@60,lost@80,recoverfails@90,
// interrupted@100,wouldblock@110".
void scheduleFromText(const char* text);

// Called at the start of every read with its number, before any fault.
void setReadHook(void (*hook)(long read));

long getReadCalls();
long getRecoverCalls();

} // namespace capturefaults
