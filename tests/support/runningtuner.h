// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "capturefile.h"
#include "ffthandler.h"
#include "micmanager.h"
#include "tuner.h"

#include <QMetaObject>
#include <QString>

#include <vector>

// The window as the program builds it, on capture fed from `samples`.
// Its timer is left alone; tests drive refreshes with refresh() and never
// spin the event loop unless they mean to.
struct RunningTuner {
    explicit RunningTuner(const std::vector<short>& samples,
                          QRect geometry = QRect(480, 216, 960, 648))
        : file(samples), mic(256, 4096, 8000), fft(4096), tuner(&fft, &mic, geometry)
    {}

    void refresh(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QMetaObject::invokeMethod(&tuner, "reDrawPlot", Qt::DirectConnection);
    }

    template <typename T> T* widget(const char* name)
    {
        return tuner.findChild<T*>(QString::fromLatin1(name));
    }

    CaptureFile file;
    MicManager mic;
    FFTHandler fft;
    Tuner tuner;
};

// Refreshes that fill the 4096-sample ring with 256-frame blocks.
constexpr int kRefreshesToFillRing = 16;
