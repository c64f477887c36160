// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <QObject>

#include <string>

class MicManager;
class QStatusBar;

// Tells what the capture is doing, in the window's status bar: "Waiting for
// the capture device" while its first open has not answered, "No sound from
// the capture device" after about a second without a block, "Capture
// error: " and ALSA's text while the device is lost (that line also printed
// once on standard output, in English whatever the window's language); no
// message while sound comes. Each state is told once, as it begins; a loss
// whose reason changes (a server that stops answering after it failed) is
// told like a new loss.
//
// The texts are the window's, translated in its context ("Tuner"). The
// capture and the status bar belong to the caller and must outlive the
// reporter. User-interface thread only.
class CaptureStatusReporter : public QObject
{
    Q_OBJECT

public:
    CaptureStatusReporter(const MicManager* micManager, QStatusBar* statusBar, QObject* parent);

    // Looks at the capture's state after a read and tells it if it changed.
    void showCaptureStatus();

signals:
    // The capture began to wait, was lost or brought no sound: no reading
    // may be shown. Emitted before the status bar tells why.
    void readingLost();

private:
    enum class CaptureStatus { Live, Waiting, WithoutSound, Lost };

    const MicManager* micManager;
    QStatusBar* statusBar;
    CaptureStatus captureStatus = CaptureStatus::Live;
    // The reason of the loss told, empty when none is.
    std::string shownCaptureError;
};
