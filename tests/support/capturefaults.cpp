// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "capturefaults.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cerrno>
#include <map>
#include <sstream>
#include <string>

namespace capturefaults {
namespace {
struct State {
    std::map<long, Fault> faults;
    long readCalls = 0;
    long recoverCalls = 0;
    bool lost = false;
    bool failNextRecover = false;
    void (*hook)(long) = nullptr;
};

State& state()
{
    static State s;
    return s;
}

template <typename F> F realFunction(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

void reset()
{
    auto hook = state().hook;
    state() = State();
    state().hook = hook;
}

void setReadHook(void (*hook)(long read))
{
    state().hook = hook;
}

void schedule(long read, Fault fault)
{
    state().faults[read] = fault;
}

void scheduleFromText(const char* text)
{
    static const std::map<std::string, Fault> names = {
        {"overrun", Fault::Overrun},           {"suspend", Fault::Suspend},
        {"short", Fault::ShortRead},           {"lost", Fault::DeviceLost},
        {"recoverfails", Fault::RecoverFails}, {"interrupted", Fault::Interrupted},
        {"wouldblock", Fault::WouldBlock}};
    std::stringstream items(text ? text : "");
    std::string item;
    while (std::getline(items, item, ',')) {
        const auto at = item.find('@');
        if (at == std::string::npos)
            continue;
        const auto name = names.find(item.substr(0, at));
        if (name != names.end())
            schedule(std::stol(item.substr(at + 1)), name->second);
    }
}

long getReadCalls()
{
    return state().readCalls;
}

long getRecoverCalls()
{
    return state().recoverCalls;
}

} // namespace capturefaults

using capturefaults::Fault;
using capturefaults::state;

extern "C" snd_pcm_sframes_t snd_pcm_readi(snd_pcm_t* pcm, void* buffer, snd_pcm_uframes_t size)
{
    using Read = snd_pcm_sframes_t (*)(snd_pcm_t*, void*, snd_pcm_uframes_t);
    static const Read real = capturefaults::realFunction<Read>("snd_pcm_readi");

    auto& s = state();
    const long call = s.readCalls++;
    if (s.hook)
        s.hook(call);
    if (s.lost)
        return -ENODEV;
    const auto fault = s.faults.find(call);
    if (fault == s.faults.end())
        return real(pcm, buffer, size);

    switch (fault->second) {
    case Fault::Overrun:
        return -EPIPE;
    case Fault::Suspend:
        return -ESTRPIPE;
    case Fault::ShortRead:
        return real(pcm, buffer, size / 2);
    case Fault::DeviceLost:
        s.lost = true;
        return -ENODEV;
    case Fault::RecoverFails:
        s.failNextRecover = true;
        return -EPIPE;
    case Fault::Interrupted:
        return -EINTR;
    case Fault::WouldBlock:
        return -EAGAIN;
    }
    return real(pcm, buffer, size);
}

extern "C" int snd_pcm_recover(snd_pcm_t* pcm, int err, int silent)
{
    using Recover = int (*)(snd_pcm_t*, int, int);
    static const Recover real = capturefaults::realFunction<Recover>("snd_pcm_recover");

    auto& s = state();
    ++s.recoverCalls;
    if (s.failNextRecover) {
        s.failNextRecover = false;
        s.lost = true;
        return -ENODEV;
    }
    return real(pcm, err, silent);
}
