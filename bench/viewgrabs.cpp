// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// Saves a PNG of the window, grabbed from the offscreen screen as the
// toolkit last painted it, in every view (compact as opened, compact after
// Debug on and off, Debug as its check box leaves it, spectrum, waveform)
// on three sounds (a 440 Hz sine, a plucked E2, silence), each after the
// same 40 refreshes with the events of each handled, so that two builds can
// be compared picture by picture (`cmp` on the files of two runs).
// Usage: bench_viewgrabs DIRECTORY
#include "support/runningtuner.h"
#include "synthesis.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {
constexpr int kRefreshes = 40;

void choose(RunningTuner& window, const QString& view)
{
    auto click = [&](const char* name) { window.widget<QAbstractButton>(name)->click(); };
    if (view == "opened")
        return;
    click("checkBox");
    if (view == "compact")
        click("checkBox");
    else if (view == "spectrum")
        click("showSpectreRadioButton");
    else if (view == "signal")
        click("showSignalRadioButton");
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    const double seconds = (kRefreshes + 2) * 256 / 8000.0;
    for (const char* sound : {"sine440", "pluck82", "silence"})
        for (const char* view : {"opened", "compact", "debug", "spectrum", "signal"}) {
            RunningTuner window(synthesizeSound(sound, seconds));
            window.leaveRefreshesToTheTest();
            window.tuner.show();
            choose(window, view);
            QApplication::processEvents();
            for (int i = 0; i < kRefreshes; ++i) {
                window.refresh();
                QApplication::processEvents();
            }
            const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(view, sound));
            if (!QGuiApplication::primaryScreen()->grabWindow(window.tuner.winId()).save(file)) {
                std::fprintf(stderr, "could not save %s\n", qPrintable(file));
                return 1;
            }
        }
    return 0;
}
