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

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {
constexpr int kRefreshes = 40;
constexpr double kPi = 3.14159265358979;

std::vector<short> plucked(double frequency, std::size_t count)
{
    std::vector<short> samples(count);
    const double partials[] = {1.0, 0.45, 0.3, 0.2, 0.12};
    for (std::size_t n = 0; n < count; ++n) {
        const double t = double(n) / 8000;
        double s = 0;
        for (int h = 0; h < 5; ++h)
            s += partials[h] * std::sin(2 * kPi * frequency * (h + 1) * t);
        samples[n] = short(std::lround(9000 * std::exp(-1.2 * t) * s));
    }
    return samples;
}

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
    const std::size_t count = (kRefreshes + 2) * 256;
    const std::pair<const char*, std::vector<short>> sounds[] = {
        {"sine440", CaptureFile::sineSamples(count, 440.0, 8000)},
        {"pluck82", plucked(82.41, count)},
        {"silence", std::vector<short>(count, 0)},
    };
    for (const auto& [name, samples] : sounds)
        for (const char* view : {"opened", "compact", "debug", "spectrum", "signal"}) {
            RunningTuner window(samples);
            window.tuner.findChild<QTimer*>()->stop();
            window.tuner.show();
            choose(window, view);
            QApplication::processEvents();
            for (int i = 0; i < kRefreshes; ++i) {
                window.refresh();
                QApplication::processEvents();
            }
            const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(view, name));
            if (!QGuiApplication::primaryScreen()->grabWindow(window.tuner.winId()).save(file)) {
                std::fprintf(stderr, "could not save %s\n", qPrintable(file));
                return 1;
            }
        }
    return 0;
}
