// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// An ALSA capture PCM, type "quorvellapaced", that delivers what a writer
// puts into a FIFO, as fast as the writer writes: a paced device without a
// sound card. Unlike the file plugin it never blocks in a read of its own:
// its poll descriptor is the FIFO's, and a non-blocking read with nothing
// written yet fails with -EAGAIN, as on a real device. Once a writer has
// been there and has gone, reads fail with -ENODEV: the device was pulled.
// A missing FIFO fails the open with ALSA's "No such file or directory".
//
//   pcm_type.quorvellapaced { lib "/path/libasound_module_pcm_quorvellapaced.so" }
//   pcm.!default { type quorvellapaced; fifo "/path/fifo" }
//
// Mono S16_LE at 8000 Hz only.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {
constexpr unsigned kRate = 8000;
constexpr unsigned kFrameBytes = 2;

struct PacedCapture {
    snd_pcm_ioplug_t io{};
    int fd = -1;
    bool writerSeen = false;
    bool writerGone = false;
    // Frames taken from the FIFO and not yet read, in a ring of buffer_size.
    std::vector<short> frames;
    snd_pcm_uframes_t readPosition = 0;
    snd_pcm_uframes_t filled = 0;
    snd_pcm_uframes_t hwPosition = 0;
};

PacedCapture* of(snd_pcm_ioplug_t* io)
{
    return static_cast<PacedCapture*>(io->private_data);
}

// Takes what the FIFO holds, as far as the ring has room.
void takeFromFifo(PacedCapture* p)
{
    const snd_pcm_uframes_t size = p->frames.size();
    while (p->filled + 1 < size) {
        const snd_pcm_uframes_t write = (p->readPosition + p->filled) % size;
        const snd_pcm_uframes_t room = std::min(size - 1 - p->filled, size - write);
        const ssize_t got = read(p->fd, p->frames.data() + write, room * kFrameBytes);
        if (got == 0 && p->writerSeen)
            p->writerGone = true;
        if (got <= 0)
            return;
        p->writerSeen = true;
        const snd_pcm_uframes_t whole = snd_pcm_uframes_t(got) / kFrameBytes;
        p->filled += whole;
        p->hwPosition = (p->hwPosition + whole) % size;
    }
}

int pacedStart(snd_pcm_ioplug_t*)
{
    return 0;
}

int pacedStop(snd_pcm_ioplug_t*)
{
    return 0;
}

int pacedPrepare(snd_pcm_ioplug_t* io)
{
    PacedCapture* p = of(io);
    p->frames.assign(io->buffer_size, 0);
    p->readPosition = p->filled = p->hwPosition = 0;
    return 0;
}

snd_pcm_sframes_t pacedPointer(snd_pcm_ioplug_t* io)
{
    PacedCapture* p = of(io);
    if (p->frames.empty())
        return 0;
    takeFromFifo(p);
    if (p->writerGone && p->filled == 0)
        return -ENODEV;
    return snd_pcm_sframes_t(p->hwPosition);
}

snd_pcm_sframes_t pacedTransfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    PacedCapture* p = of(io);
    size = std::min(size, p->filled);
    auto* out = static_cast<char*>(areas[0].addr) + (areas[0].first + offset * areas[0].step) / 8;
    for (snd_pcm_uframes_t k = 0; k < size; ++k) {
        std::memcpy(out + k * kFrameBytes, &p->frames[p->readPosition], kFrameBytes);
        p->readPosition = (p->readPosition + 1) % p->frames.size();
    }
    p->filled -= size;
    return snd_pcm_sframes_t(size);
}

int pacedPollRevents(snd_pcm_ioplug_t* io, struct pollfd*, unsigned int, unsigned short* revents)
{
    PacedCapture* p = of(io);
    if (!p->frames.empty())
        takeFromFifo(p);
    *revents = p->writerGone ? POLLERR : p->filled >= io->period_size ? POLLIN : 0;
    return 0;
}

int pacedClose(snd_pcm_ioplug_t* io)
{
    PacedCapture* p = of(io);
    close(p->fd);
    delete p;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = pacedStart;
    c.stop = pacedStop;
    c.prepare = pacedPrepare;
    c.pointer = pacedPointer;
    c.transfer = pacedTransfer;
    c.poll_revents = pacedPollRevents;
    c.close = pacedClose;
    return c;
}();

int setConstraints(snd_pcm_ioplug_t* io)
{
    const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    const unsigned format[] = {SND_PCM_FORMAT_S16_LE};
    int err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, format);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 1);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, kRate, kRate);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 64 * 1024);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    return err;
}
} // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(quorvellapaced)
{
    (void)root;
    const char* fifo = nullptr;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (std::strcmp(id, "comment") == 0 || std::strcmp(id, "type") == 0)
            continue;
        if (std::strcmp(id, "fifo") == 0 && snd_config_get_string(n, &fifo) >= 0)
            continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (!fifo || stream != SND_PCM_STREAM_CAPTURE)
        return -EINVAL;

    auto* p = new PacedCapture;
    p->fd = open(fifo, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (p->fd < 0) {
        const int err = -errno;
        delete p;
        return err;
    }
    p->io.version = SND_PCM_IOPLUG_VERSION;
    p->io.name = "Quorvella paced capture";
    p->io.poll_fd = p->fd;
    p->io.poll_events = POLLIN;
    p->io.mmap_rw = 0;
    p->io.callback = &kCallbacks;
    p->io.private_data = p;
    int err = snd_pcm_ioplug_create(&p->io, name, stream, mode);
    if (err < 0) {
        close(p->fd);
        delete p;
        return err;
    }
    err = setConstraints(&p->io);
    if (err < 0) {
        snd_pcm_ioplug_delete(&p->io);
        return err;
    }
    *pcmp = p->io.pcm;
    return 0;
}

extern "C" {
SND_PCM_PLUGIN_SYMBOL(quorvellapaced)
}
