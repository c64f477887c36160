// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "window/capturestatusreporter.h"

#include "capture/micmanager.h"
#include "console.h"

#include <QCoreApplication>
#include <QStatusBar>

// Turns the capture's condition into one of four states and acts only when that state, or the text
// of a loss, differs from the last one told. A change is recorded first, then signalled through
// readingLost() unless sound is live, and last written to the status bar. Nothing here watches the
// capture by itself: each call of showCaptureStatus() compares one look at it.
CaptureStatusReporter::CaptureStatusReporter(const MicManager* micManager, QStatusBar* statusBar,
                                             QObject* parent)
    : QObject(parent), micManager(micManager), statusBar(statusBar)
{}

void CaptureStatusReporter::showCaptureStatus()
{
    // The first condition that holds wins, so a device both lost and without sound is told as
    // lost.
    const CaptureStatus now = micManager->isWaitingForDevice() ? CaptureStatus::Waiting
                              : micManager->isDeviceLost()     ? CaptureStatus::Lost
                              : micManager->isWithoutSound()   ? CaptureStatus::WithoutSound
                                                               : CaptureStatus::Live;
    // A loss may change its reason (a server that stops answering after
    // it failed), which is told like a new loss.
    if (now == captureStatus &&
        (now != CaptureStatus::Lost || micManager->getCaptureError() == shownCaptureError))
        return;
    // Recorded before the signal, so that a slot calling back into this method with the state
    // unchanged returns at once.
    captureStatus = now;
    shownCaptureError = now == CaptureStatus::Lost ? micManager->getCaptureError() : std::string();
    if (now != CaptureStatus::Live)
        emit readingLost();
    switch (now) {
    case CaptureStatus::Live:
        statusBar->clearMessage();
        return;
    case CaptureStatus::Waiting:
        statusBar->showMessage(
            QCoreApplication::translate("Tuner", "Waiting for the capture device"));
        return;
    case CaptureStatus::WithoutSound:
        statusBar->showMessage(
            QCoreApplication::translate("Tuner", "No sound from the capture device"));
        return;
    case CaptureStatus::Lost: {
        // The console's line stays as written, whatever the window's language.
        const std::string reason = micManager->getCaptureError();
        statusBar->showMessage(QCoreApplication::translate("Tuner", "Capture error: %1")
                                   .arg(QString::fromStdString(reason)));
        writeToConsole("Capture error: " + reason + "\n");
        return;
    }
    }
}
