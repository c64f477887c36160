// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/ffthandler.h"
#include "capture/micmanager.h"
#include "console.h"
#include "openfailurereporter.h"
#include "programsizes.h"
#include "startplace.h"
#include "startup.h"
#include "translationloader.h"
#include "window/tuner.h"

#include <QApplication>
#include <QScreen>

#include <csignal>
#include <optional>

int main(int argc, char** argv)
{
    // Before anything opens a descriptor: a closed standard stream would be
    // taken by whatever opens next.
    openStandardStreams();
    // With standard output a pipe whose reader has gone, a line written there
    // is lost rather than ending the program.
    std::signal(SIGPIPE, SIG_IGN);

    // The capture opens first, so that a missing microphone ends the program
    // before any window appears. Both live until the process ends, held by
    // statics so that leak checkers see them as in use. Started from the
    // desktop, where no one reads standard output, a failure to open is
    // shown in a dialog too.
    std::optional<OpenFailureReporter> reporter;
    if (isStartedFromDesktop())
        reporter.emplace(argc, argv);
    static auto* const micManager = new MicManager(kBlockFrames, kRingSamples, kSampleRate);
    reporter.reset();
    static auto* const fftHandler = new FFTHandler(kTransformLength);

    QApplication app(argc, argv);
    // The desktop entry this window belongs to (Wayland's app id, the task bar's
    // grouping), and the icon of every window.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
    QApplication::setWindowIcon(getApplicationIcon());
    installTranslations(getTranslationLanguage(QLocale::system()), getTranslationsDirectory());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    writeToConsole(getWelcomeBanner(screen));

    Tuner tuner(fftHandler, micManager, getWindowRectangle(screen));
    tuner.show();
    const int status = app.exec();
    // The capture thread closes its stream and ends before the libraries it
    // is inside are torn down at exit.
    micManager->closeDev();
    return status;
}
