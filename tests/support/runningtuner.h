// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "analysis/ffthandler.h"
#include "capture/micmanager.h"
#include "capturefile.h"
#include "window/readingannouncer.h"
#include "window/tuner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QTimer>
#include <QString>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

// The window as the program builds it, on capture fed from `samples`.
// Its timer is left alone; tests drive refreshes with refresh() and never
// spin the event loop unless they mean to.
//
// The capture thread reads the unpaced file as fast as the window takes
// its blocks, so a block is there within moments of the last.
struct RunningTuner {
    explicit RunningTuner(const std::vector<short>& samples,
                          QRect geometry = QRect(480, 216, 960, 648),
                          const MicManager::Timeouts& timeouts = MicManager::getDefaultTimeouts())
        : file(samples), mic(256, 4096, 8000, timeouts), fft(4096), tuner(&fft, &mic, geometry)
    {}

    // Runs the refresh `times` times, each once the capture thread has a new
    // block for it (a block moves the ring's write position); a refresh that
    // finds the device lost, or no block within kBlockWaitMs, runs without one.
    void refresh(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            const int position = mic.getWritePosition();
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kBlockWaitMs);
            do {
                QMetaObject::invokeMethod(&tuner, "reDrawPlot", Qt::DirectConnection);
                if (mic.getWritePosition() != position || mic.isDeviceLost())
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } while (std::chrono::steady_clock::now() < deadline);
        }
    }

    static constexpr int kBlockWaitMs = 2000;

    // Leaves the refreshes to the test alone: the window's timer stopped,
    // no refresh posted as the capture hands blocks over, and none of
    // those already posted left to run.
    void leaveRefreshesToTheTest()
    {
        tuner.findChild<QTimer*>()->stop();
        mic.setBlockNotifier({});
        QCoreApplication::removePostedEvents(&tuner, QEvent::MetaCall);
    }

    // Tells at once what the window's announcers hold back for screen
    // readers (a reading that came within a third of a second of the last):
    // ends their waits now instead of in real time, as the wait's end
    // would. False when one was still waiting after a second.
    bool tellHeldAnnouncements()
    {
        QList<QTimer*> waits;
        for (QTimer* timer : tuner.findChildren<QTimer*>())
            if (dynamic_cast<ReadingAnnouncer*>(timer->parent()) && timer->isActive())
                waits << timer;
        for (QTimer* wait : waits)
            wait->start(0);
        return QTest::qWaitFor(
            [&] {
                return std::none_of(waits.begin(), waits.end(),
                                    [](QTimer* wait) { return wait->isActive(); });
            },
            1000);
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
