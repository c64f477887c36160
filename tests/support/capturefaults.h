// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <chrono>
#include <vector>

// Faults injected into the capture at chosen reads. Linked into a test (or
// preloaded into the program), this wraps the real snd_pcm_open,
// snd_pcm_set_params, snd_pcm_readi, snd_pcm_recover and snd_pcm_resume of
// libasound, and for the waiting on the device snd_pcm_hw_params,
// snd_pcm_sw_params, snd_pcm_poll_descriptors_count and
// snd_pcm_poll_descriptors_revents; safe to use from several threads. Reads are counted from 0 since the last reset(), and
// only the scheduled ones are disturbed.
namespace capturefaults {

enum class Fault {
    Overrun,      // the read fails with -EPIPE; no frames are taken
    Suspend,      // the read fails with -ESTRPIPE; no frames are taken
    ShortRead,    // the read takes half the frames asked for
    DeviceLost,   // this read and every later one fail with -ENODEV, and so
                  // do opens, `count` of them (every one when count is 0)
    RecoverFails, // the read fails with -EPIPE and recovery with -ENODEV
    Interrupted,  // the read fails with -EINTR, as when a signal arrives
    WouldBlock,   // the read fails with -EAGAIN; no frames are taken
    // A sound server that died: this read and every later one fail with
    // -EPIPE while recovery reports success; opens fail with -ECONNREFUSED,
    // `count` of them (every one when count is 0).
    ServerDied,
    // The read fails with -ESTRPIPE, and the next `count` resumes with
    // -EAGAIN: a suspend that lasts.
    LongSuspend,
    // The read fails with -ESTRPIPE and the resume with -ENOSYS: a device
    // that cannot resume in place and must be started afresh.
    ResumeFails,
    // This read and the `count` - 1 after it fail with -EAGAIN: a device
    // that stops delivering for a while.
    Stall,
    // The read blocks until release() or reset(), as inside a plugin whose
    // server died, then reads as usual (and fails if the device was lost
    // meanwhile).
    Hang,
    // This read and every later one fail with -EIO, across opens, which
    // succeed, but for the first kDryReadsAfterOpen reads after each open,
    // which find nothing yet (-EAGAIN): a device that opens, and fails once
    // it has been waited for a while.
    ReadsFail,
};

constexpr long kDryReadsAfterOpen = 4;

void reset();
void schedule(long read, Fault fault, long count = 1);
// Schedules `fault` at the next read to begin, whichever thread makes it,
// and returns that read's number.
long scheduleNext(Fault fault, long count = 1);
// Parses "overrun@20,suspend@40,short@60,lost@80,recoverfails@90,
// interrupted@100,wouldblock@110,serverdied@120,longsuspend@130:300,
// resumefails@135,stall@140:300,hang@150,readsfail@160"; ":N" gives the count, and "lost@80:3" a device that
// opens again after three failed opens.
void scheduleFromText(const char* text);

// While on, every open blocks until release() or reset(): a sound server
// that is stopped, not dead.
void hangOpens(bool on);
// Lets every hanging call go on, and ends hangOpens().
void release();
// Calls blocked in a hang now.
long getHangingCalls();

// Called at the start of every read with its number, before any fault.
void setReadHook(void (*hook)(long read));

long getReadCalls();
long getRecoverCalls();
long getResumeCalls();
long getOpenCalls();
// When each open since the last reset() began, oldest first.
std::vector<std::chrono::steady_clock::time_point> getOpenTimes();
// Calls of snd_pcm_prepare by the caller (not by a plugin for its slave).
long getPrepareCalls();
// Calls of any of the wrapped functions made on the process's main thread,
// the window's in the program.
long getMainThreadCalls();
// The buffer, in frames, that ALSA granted at the last snd_pcm_set_params;
// 0 before the first.
unsigned long getGrantedBufferFrames();

// Waiting on the device. While hidden, snd_pcm_poll_descriptors_count says
// the stream has no poll descriptors, as a plugin without them does; reset()
// shows them again.
void hidePollDescriptors(bool hidden);
// Calls of snd_pcm_poll_descriptors_revents: one for each time a waiter's
// poll() saw the device's descriptors stir.
long getPollReventsCalls();
// The avail_min of the last snd_pcm_sw_params that took; 0 before one.
unsigned long getAvailMin();
// The period, in frames, of the last configuration that took (through
// snd_pcm_hw_params or snd_pcm_set_params); 0 before the first. Either also
// sets getGrantedBufferFrames().
unsigned long getGrantedPeriodFrames();

} // namespace capturefaults
