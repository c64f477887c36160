// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "capturefaults.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace capturefaults {
namespace {
// A fault waiting for one read, kept in State::faults under the number of that read.
struct Scheduled {
    Fault fault;
    // Its meaning depends on the fault: failing opens for DeviceLost and ServerDied, busy resumes
    // for LongSuspend, dry reads for Stall. The other faults ignore it.
    long count;
};

struct State {
    // Keyed by read number, counted from 0. Entries stay after they fire, but a number comes up
    // once between resets, so each fires at most once.
    std::map<long, Scheduled> faults;
    long readCalls = 0;
    long recoverCalls = 0;
    long resumeCalls = 0;
    long openCalls = 0;
    // One entry for each counted open, taken as the call arrives, so failed and hung opens are in
    // it too.
    std::vector<std::chrono::steady_clock::time_point> openTimes;
    long prepareCalls = 0;
    bool failNextResume = false;
    // Every read fails with this until a successful open; 0 for none.
    int readError = 0;
    // Every read fails with this, opens or no opens; 0 for none.
    int lastingReadError = 0;
    // Reads that find nothing yet, the first after an open.
    long dryAfterOpen = 0;
    // Opens fail with this while failingOpens is not 0 (-1: for ever).
    int openError = 0;
    // Counts down by one with each refused open when positive; -1 is never decremented, so it
    // holds until reset() or another fault replaces it.
    long failingOpens = 0;
    bool failNextRecover = false;
    // Resumes still to be answered with -EAGAIN before one is let through.
    long busyResumes = 0;
    long stalledReads = 0;
    // In frames, like grantedPeriod. The wrappers of snd_pcm_set_params and snd_pcm_hw_params both
    // write it, so the last successful call wins.
    unsigned long grantedBuffer = 0;
    bool hangOpens = false;
    // Raised by release(); hangs that begin after it do not wait.
    unsigned long releases = 0;
    // Raised by reset(): a hang let go by one is no longer counted.
    unsigned long resets = 0;
    // Threads waiting in hang() at this moment.
    long hanging = 0;
    // Calls of the wrapped functions made on the process's main thread.
    long mainThreadCalls = 0;
    // Called at the start of each read with its number, with the lock not held; reset() keeps it.
    void (*hook)(long) = nullptr;
    // Waiting on the device.
    bool pollDescriptorsHidden = false;
    long pollReventsCalls = 0;
    unsigned long availMin = 0;
    unsigned long grantedPeriod = 0;
};

// The program calls libasound from its capture thread while a test
// schedules and counts from its own: the state is shared under this lock,
// which is never held across a call of the real library.
//
// The three are made once and never destroyed: a thread given up may still
// wait in a hang when the process ends, and destroying the condition it
// waits on (or the lock) would hold the exit handlers for ever.
std::mutex& lock()
{
    static std::mutex* const m = new std::mutex;
    return *m;
}

std::condition_variable& released()
{
    static std::condition_variable* const c = new std::condition_variable;
    return *c;
}

State& state()
{
    static State* const s = new State;
    return *s;
}

// On Linux the first thread's id equals the process id, which no other thread's does.
bool onMainThread()
{
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

// Counts a call on the main thread; the caller holds the lock.
void noteCaller()
{
    if (onMainThread())
        ++state().mainThreadCalls;
}

// Finds the next definition of the name after this object in the library search order, which is
// the library's own function. A plain call by name would come back into the wrapper.
template <typename F> F realFunction(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void failOpens(int error, long count)
{
    state().openError = error;
    // A count of 0, which is what text without a count gives, means opens fail for ever rather
    // than not at all.
    state().failingOpens = count > 0 ? count : -1;
}

// Blocks the caller until release(), as a plugin stuck in a dead server does.
void hang(std::unique_lock<std::mutex>& held)
{
    // Remembering the count makes each hang wait for a release later than its own start: one that
    // begins at 3 goes on once it is 4, even if several threads wait, and spurious wakeups change
    // nothing.
    const unsigned long at = state().releases;
    const unsigned long counted = state().resets;
    ++state().hanging;
    // The wait gives up the lock, so other threads can change or reset the state meanwhile. The
    // lock is held again on return.
    released().wait(held, [at] { return state().releases != at; });
    // reset() has already set the number to 0; taking one off after it would leave -1.
    if (state().resets == counted)
        --state().hanging;
}
} // namespace

void reset()
{
    std::lock_guard<std::mutex> held(lock());
    // The hook and the two counters must outlive the assignment below. Counters put back to 0
    // could match the value a hanging thread remembered, and it would not wake.
    auto hook = state().hook;
    const unsigned long releases = state().releases + 1;
    const unsigned long resets = state().resets + 1;
    // Assigned in place, so references to the state held by a thread inside hang() stay valid,
    // though iterators into its fault map do not.
    state() = State();
    state().hook = hook;
    // Whatever hung is let go.
    state().releases = releases;
    state().resets = resets;
    released().notify_all();
}

void setReadHook(void (*hook)(long read))
{
    std::lock_guard<std::mutex> held(lock());
    state().hook = hook;
}

// Reads are numbered from 0 since the last reset. A second fault for the same read replaces the
// first, and one for a read already made never fires.
void schedule(long read, Fault fault, long count)
{
    std::lock_guard<std::mutex> held(lock());
    state().faults[read] = {fault, count};
}

long scheduleNext(Fault fault, long count)
{
    std::lock_guard<std::mutex> held(lock());
    // Reads are numbered from 0, so the number made so far is the number of the next one: after
    // reads 0 to 4 this is 5. Taking it and storing the fault under one lock keeps a read from
    // slipping in between.
    const long read = state().readCalls;
    state().faults[read] = {fault, count};
    return read;
}

void hangOpens(bool on)
{
    std::lock_guard<std::mutex> held(lock());
    state().hangOpens = on;
}

// Lets go the hangs under way and stops later opens from hanging. A Hang fault whose read comes
// afterwards still waits for another release.
void release()
{
    std::lock_guard<std::mutex> held(lock());
    state().hangOpens = false;
    ++state().releases;
    released().notify_all();
}

// Lets a test wait until a call is really stuck before it calls release(), which does nothing for
// a hang that has not begun.
long getHangingCalls()
{
    std::lock_guard<std::mutex> held(lock());
    return state().hanging;
}

// Takes items like "overrun@3,lost@10:2": a fault, the read it hits and an optional count. Null
// text schedules nothing; items without '@' or with an unknown name are skipped, but std::stol
// throws where a number should be and is not.
void scheduleFromText(const char* text)
{
    static const std::map<std::string, Fault> names = {{"overrun", Fault::Overrun},
                                                       {"suspend", Fault::Suspend},
                                                       {"short", Fault::ShortRead},
                                                       {"lost", Fault::DeviceLost},
                                                       {"recoverfails", Fault::RecoverFails},
                                                       {"interrupted", Fault::Interrupted},
                                                       {"wouldblock", Fault::WouldBlock},
                                                       {"serverdied", Fault::ServerDied},
                                                       {"longsuspend", Fault::LongSuspend},
                                                       {"resumefails", Fault::ResumeFails},
                                                       {"stall", Fault::Stall},
                                                       {"hang", Fault::Hang},
                                                       {"readsfail", Fault::ReadsFail}};
    std::stringstream items(text ? text : "");
    std::string item;
    while (std::getline(items, item, ',')) {
        const auto at = item.find('@');
        if (at == std::string::npos)
            continue;
        const auto name = names.find(item.substr(0, at));
        if (name == names.end())
            continue;
        const auto colon = item.find(':', at);
        // For "lost@10:2", at is 4 and colon is 7, so two characters, "10", are taken. Without a
        // colon the length is huge and substr stops at the end of the item.
        const long read = std::stol(item.substr(at + 1, colon - at - 1));
        const long count = colon == std::string::npos ? 0 : std::stol(item.substr(colon + 1));
        // schedule() takes the lock itself, and the mutex is not recursive, so it must not be held
        // here.
        schedule(read, name->second, count);
    }
}

long getReadCalls()
{
    std::lock_guard<std::mutex> held(lock());
    return state().readCalls;
}

long getRecoverCalls()
{
    std::lock_guard<std::mutex> held(lock());
    return state().recoverCalls;
}

long getResumeCalls()
{
    std::lock_guard<std::mutex> held(lock());
    return state().resumeCalls;
}

long getOpenCalls()
{
    std::lock_guard<std::mutex> held(lock());
    return state().openCalls;
}

std::vector<std::chrono::steady_clock::time_point> getOpenTimes()
{
    std::lock_guard<std::mutex> held(lock());
    return state().openTimes;
}

long getPrepareCalls()
{
    std::lock_guard<std::mutex> held(lock());
    return state().prepareCalls;
}

long getMainThreadCalls()
{
    std::lock_guard<std::mutex> held(lock());
    return state().mainThreadCalls;
}

unsigned long getGrantedBufferFrames()
{
    std::lock_guard<std::mutex> held(lock());
    return state().grantedBuffer;
}

void hidePollDescriptors(bool hidden)
{
    std::lock_guard<std::mutex> held(lock());
    state().pollDescriptorsHidden = hidden;
}

long getPollReventsCalls()
{
    std::lock_guard<std::mutex> held(lock());
    return state().pollReventsCalls;
}

unsigned long getAvailMin()
{
    std::lock_guard<std::mutex> held(lock());
    return state().availMin;
}

unsigned long getGrantedPeriodFrames()
{
    std::lock_guard<std::mutex> held(lock());
    return state().grantedPeriod;
}

} // namespace capturefaults

using capturefaults::Fault;
using capturefaults::lock;
using capturefaults::state;

// Counts the call, then hangs, refuses or passes it on, in that order. A refused open never
// reaches the library and leaves *pcm untouched.
extern "C" int snd_pcm_open(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode)
{
    using Open = int (*)(snd_pcm_t**, const char*, snd_pcm_stream_t, int);
    static const Open real = capturefaults::realFunction<Open>("snd_pcm_open");

    {
        std::unique_lock<std::mutex> held(lock());
        auto& s = state();
        capturefaults::noteCaller();
        ++s.openCalls;
        s.openTimes.push_back(std::chrono::steady_clock::now());
        if (s.hangOpens)
            capturefaults::hang(held);
        // Checked after the hang, so an open that was let go can still be refused. With two
        // failing opens, the first two calls return the error and the third reaches the library.
        if (s.failingOpens != 0) {
            if (s.failingOpens > 0)
                --s.failingOpens;
            return s.openError;
        }
    }
    const int opened = real(pcm, name, stream, mode);
    // Only an open that really succeeded ends a loss; a lasting read error stays.
    if (opened == 0) {
        std::lock_guard<std::mutex> held(lock());
        state().readError = 0; // the device is back
        state().dryAfterOpen = capturefaults::kDryReadsAfterOpen;
    }
    return opened;
}

extern "C" int snd_pcm_set_params(snd_pcm_t* pcm, snd_pcm_format_t format, snd_pcm_access_t access,
                                  unsigned int channels, unsigned int rate, int resample,
                                  unsigned int latency)
{
    using SetParams = int (*)(snd_pcm_t*, snd_pcm_format_t, snd_pcm_access_t, unsigned int,
                              unsigned int, int, unsigned int);
    static const SetParams real = capturefaults::realFunction<SetParams>("snd_pcm_set_params");

    // Called before the lock is taken, as a wrapper entered again from inside the library would
    // block on it.
    const int result = real(pcm, format, access, channels, rate, resample, latency);
    snd_pcm_uframes_t buffer = 0, period = 0;
    std::lock_guard<std::mutex> held(lock());
    capturefaults::noteCaller();
    // Records what the device granted, which can differ from the latency asked for. A failed call
    // leaves the earlier sizes in place.
    if (result == 0 && snd_pcm_get_params(pcm, &buffer, &period) == 0) {
        state().grantedBuffer = buffer;
        state().grantedPeriod = period;
    }
    return result;
}

extern "C" snd_pcm_sframes_t snd_pcm_readi(snd_pcm_t* pcm, void* buffer, snd_pcm_uframes_t size)
{
    using Read = snd_pcm_sframes_t (*)(snd_pcm_t*, void*, snd_pcm_uframes_t);
    static const Read real = capturefaults::realFunction<Read>("snd_pcm_readi");

    long call = 0;
    void (*hook)(long) = nullptr;
    {
        std::lock_guard<std::mutex> held(lock());
        capturefaults::noteCaller();
        // Each read takes a number, even one that then fails or stalls, so a fault scheduled for a
        // read inside a loss or a stall is passed over.
        call = state().readCalls++;
        hook = state().hook;
    }
    // Run without the lock and before the faults are looked up, so the hook may call the functions
    // above, and a fault it schedules for this very read takes effect. scheduleNext() from here
    // hits the read after it.
    if (hook)
        hook(call);

    std::unique_lock<std::mutex> held(lock());
    auto& s = state();
    // A lost device comes before everything else: stalls and scheduled faults do not show until an
    // open succeeds.
    if (s.readError != 0)
        return s.readError;
    if (s.lastingReadError != 0) {
        // The dry reads count down only while a lasting error is set. They let a reopened device
        // look merely quiet for a few reads before it fails again.
        if (s.dryAfterOpen == 0)
            return s.lastingReadError;
        --s.dryAfterOpen;
        return -EAGAIN;
    }
    if (s.stalledReads > 0) {
        --s.stalledReads;
        return -EAGAIN;
    }
    const auto scheduled = s.faults.find(call);
    if (scheduled == s.faults.end()) {
        // A real read may block for as long as the device has no sound; with the lock held, the
        // test's thread would be stuck with it.
        held.unlock();
        return real(pcm, buffer, size);
    }

    const long count = scheduled->second.count;
    switch (scheduled->second.fault) {
    case Fault::Overrun:
        return -EPIPE;
    case Fault::Suspend:
        return -ESTRPIPE;
    case Fault::ShortRead:
        held.unlock();
        // Asks for half the frames, so a request for 1024 gets at most 512.
        return real(pcm, buffer, size / 2);
    case Fault::DeviceLost:
        // With "lost@10:2", read 10 and those after it return -ENODEV, the next two opens fail,
        // and the third, if it succeeds, clears the error.
        s.readError = -ENODEV;
        capturefaults::failOpens(-ENODEV, count);
        return -ENODEV;
    case Fault::RecoverFails:
        // Looks like a plain overrun to the caller; the loss begins at its next snd_pcm_recover.
        // Opens are not made to fail.
        s.failNextRecover = true;
        return -EPIPE;
    case Fault::Interrupted:
        return -EINTR;
    case Fault::WouldBlock:
        return -EAGAIN;
    case Fault::ServerDied:
        // Reads give the same error as an overrun, but a recovery does not clear it: that takes a
        // successful open, and opens are refused first.
        s.readError = -EPIPE;
        capturefaults::failOpens(-ECONNREFUSED, count);
        return -EPIPE;
    case Fault::LongSuspend:
        // With a count of 3, three resumes answer -EAGAIN and the fourth goes to the library.
        s.busyResumes = count;
        return -ESTRPIPE;
    case Fault::ResumeFails:
        s.failNextResume = true;
        return -ESTRPIPE;
    case Fault::Stall:
        // This read is the first of the count: for 4, it and the next three find nothing.
        s.stalledReads = count - 1;
        return -EAGAIN;
    case Fault::Hang:
        // reset() may empty the fault map during the wait, so the iterator must not be used after
        // this line.
        capturefaults::hang(held);
        // A device lost meanwhile fails this read as it fails the others.
        if (s.readError != 0)
            return s.readError;
        held.unlock();
        return real(pcm, buffer, size);
    case Fault::ReadsFail:
        // Unlike readError, this survives a successful open, so reopening the device brings no
        // cure; reset() does.
        s.lastingReadError = -EIO;
        return -EIO;
    }
    held.unlock();
    return real(pcm, buffer, size);
}

extern "C" int snd_pcm_recover(snd_pcm_t* pcm, int err, int silent)
{
    using Recover = int (*)(snd_pcm_t*, int, int);
    static const Recover real = capturefaults::realFunction<Recover>("snd_pcm_recover");

    {
        std::lock_guard<std::mutex> held(lock());
        auto& s = state();
        capturefaults::noteCaller();
        ++s.recoverCalls;
        // One recovery fails, and the device then counts as lost: reads return -ENODEV until an
        // open succeeds.
        if (s.failNextRecover) {
            s.failNextRecover = false;
            s.readError = -ENODEV;
            return -ENODEV;
        }
    }
    return real(pcm, err, silent);
}

extern "C" int snd_pcm_resume(snd_pcm_t* pcm)
{
    using Resume = int (*)(snd_pcm_t*);
    static const Resume real = capturefaults::realFunction<Resume>("snd_pcm_resume");

    // Plugins resume their slaves through this same entry: count the
    // caller's resumes only.
    thread_local int depth = 0;
    if (depth > 0)
        return real(pcm);
    {
        std::lock_guard<std::mutex> held(lock());
        auto& s = state();
        capturefaults::noteCaller();
        ++s.resumeCalls;
        // Busy answers come first, so a failure scheduled as well waits until they are used up.
        // -EAGAIN tells the caller to try again later.
        if (s.busyResumes > 0) {
            --s.busyResumes;
            return -EAGAIN;
        }
        if (s.failNextResume) {
            s.failNextResume = false;
            // ALSA's answer for a device that cannot resume; callers are expected to prepare it
            // instead.
            return -ENOSYS;
        }
    }
    // Held for the length of the real call, so nested calls on this thread go straight through.
    // Being thread_local, it does not hide calls of other threads.
    ++depth;
    const int resumed = real(pcm);
    --depth;
    return resumed;
}

extern "C" int snd_pcm_prepare(snd_pcm_t* pcm)
{
    using Prepare = int (*)(snd_pcm_t*);
    static const Prepare real = capturefaults::realFunction<Prepare>("snd_pcm_prepare");

    // Plugins prepare their slaves through this same entry: count the
    // caller's calls only.
    thread_local int depth = 0;
    if (depth > 0)
        return real(pcm);
    {
        std::lock_guard<std::mutex> held(lock());
        capturefaults::noteCaller();
        ++state().prepareCalls;
    }
    ++depth;
    const int prepared = real(pcm);
    --depth;
    return prepared;
}

// Waiting on the device.

extern "C" int snd_pcm_poll_descriptors_count(snd_pcm_t* pcm)
{
    using Count = int (*)(snd_pcm_t*);
    static const Count real = capturefaults::realFunction<Count>("snd_pcm_poll_descriptors_count");

    {
        std::lock_guard<std::mutex> held(lock());
        capturefaults::noteCaller();
        // With no descriptors to poll, the caller has to find another way to wait.
        if (state().pollDescriptorsHidden)
            return 0;
    }
    return real(pcm);
}

extern "C" int snd_pcm_poll_descriptors_revents(snd_pcm_t* pcm, struct pollfd* fds,
                                                unsigned int nfds, unsigned short* revents)
{
    using Revents = int (*)(snd_pcm_t*, struct pollfd*, unsigned int, unsigned short*);
    static const Revents real =
        capturefaults::realFunction<Revents>("snd_pcm_poll_descriptors_revents");

    // Plugins read their slaves' descriptors through this same entry: count
    // the caller's calls only.
    thread_local int depth = 0;
    if (depth > 0)
        return real(pcm, fds, nfds, revents);
    {
        std::lock_guard<std::mutex> held(lock());
        capturefaults::noteCaller();
        ++state().pollReventsCalls;
    }
    ++depth;
    const int result = real(pcm, fds, nfds, revents);
    --depth;
    return result;
}

extern "C" int snd_pcm_sw_params(snd_pcm_t* pcm, snd_pcm_sw_params_t* params)
{
    using SwParams = int (*)(snd_pcm_t*, snd_pcm_sw_params_t*);
    static const SwParams real = capturefaults::realFunction<SwParams>("snd_pcm_sw_params");

    thread_local int depth = 0;
    if (depth > 0)
        return real(pcm, params);
    // The real call comes first because the threshold is read back from the parameters once they
    // are accepted, and the lock must be free for nested calls.
    ++depth;
    const int result = real(pcm, params);
    --depth;
    snd_pcm_uframes_t availMin = 0;
    std::lock_guard<std::mutex> held(lock());
    capturefaults::noteCaller();
    if (result == 0 && snd_pcm_sw_params_get_avail_min(params, &availMin) == 0)
        state().availMin = availMin;
    return result;
}

extern "C" int snd_pcm_hw_params(snd_pcm_t* pcm, snd_pcm_hw_params_t* params)
{
    using HwParams = int (*)(snd_pcm_t*, snd_pcm_hw_params_t*);
    static const HwParams real = capturefaults::realFunction<HwParams>("snd_pcm_hw_params");

    thread_local int depth = 0;
    if (depth > 0)
        return real(pcm, params);
    ++depth;
    const int result = real(pcm, params);
    --depth;
    snd_pcm_uframes_t buffer = 0, period = 0;
    std::lock_guard<std::mutex> held(lock());
    capturefaults::noteCaller();
    // Both sizes are stored together or not at all, so the pair belongs to one configuration. The
    // null pointer declines the rounding direction of the period.
    if (result == 0 && snd_pcm_hw_params_get_buffer_size(params, &buffer) == 0 &&
        snd_pcm_hw_params_get_period_size(params, &period, nullptr) == 0) {
        state().grantedBuffer = buffer;
        state().grantedPeriod = period;
    }
    return result;
}
