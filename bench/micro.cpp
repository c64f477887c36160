// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// Micro-benchmarks of one refresh and its parts (Google Benchmark).
// The window runs on Qt's offscreen platform with capture fed from a file.
#include "analysis/dspmanager.h"
#include "analysis/ffthandler.h"
#include "analysis/frequencyrefiner.h"
#include "analysis/notemanager.h"
#include "analysis/pitchfinder.h"
#include "programsizes.h"
#include "support/runningtuner.h"
#include "synthesis.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <time.h>

#include <cmath>
#include <limits>
#include <chrono>
#include <memory>
#include <thread>
#include <random>

namespace {
constexpr int kPoints = kTransformLength;
constexpr double kRate = kSampleRate;

std::vector<short> a440Ring()
{
    std::mt19937 random(1);
    return synthesizeRing({440.0, {0.4, 0.2}, 8000, 30}, 1024, random);
}

void BM_ComputeFFT_FreshPlan(benchmark::State& state)
{
    FFTHandler fft(kPoints);
    std::vector<short> ring = a440Ring();
    for (auto _ : state)
        benchmark::DoNotOptimize(fft.computeFFT(ring.data()));
}
BENCHMARK(BM_ComputeFFT_FreshPlan);

// For comparison only: the same transform and magnitudes with one plan kept.
void BM_ComputeFFT_KeptPlan(benchmark::State& state)
{
    std::vector<short> ring = a440Ring();
    auto* in = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * kPoints));
    auto* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * kPoints));
    std::vector<double> magnitudes(kPoints / 2);
    fftw_plan plan = fftw_plan_dft_1d(kPoints, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            in[i][0] = ring[std::size_t(i)];
            in[i][1] = 0;
        }
        fftw_execute(plan);
        for (int k = 0; k < kPoints / 2; ++k)
            magnitudes[std::size_t(k)] =
                std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]) / kPoints;
        benchmark::DoNotOptimize(magnitudes.data());
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}
BENCHMARK(BM_ComputeFFT_KeptPlan);

void BM_GetMaxima(benchmark::State& state)
{
    FFTHandler fft(kPoints);
    std::vector<short> ring = a440Ring();
    double* magnitudes = fft.computeFFT(ring.data());
    for (auto _ : state)
        benchmark::DoNotOptimize(DSPManager::getMaxima(magnitudes, kPoints));
}
BENCHMARK(BM_GetMaxima);

void BM_RefineFrequency(benchmark::State& state)
{
    FFTHandler fft(kPoints);
    FrequencyRefiner refiner(kPoints, kRate);
    std::vector<short> ring = a440Ring();
    const int peak = DSPManager::getMaxima(fft.computeFFT(ring.data()), kPoints);
    for (auto _ : state)
        benchmark::DoNotOptimize(refiner.getFrequency(ring.data(), 1024, peak));
}
BENCHMARK(BM_RefineFrequency);

// The whole reading the refresh asks for: strongest bin past bin 0, tone
// gate, refinement, fundamental check; against BM_RefineStrongestBin, the
// strongest bin and its refinement alone on the same ring, it shows what
// the gate and the check add. Sounds: 0 the A4 above (fundamental
// strongest, every harmonic number tried), 1 an E2 whose third partial is
// strongest, 2 a low note with twelve partials, the ninth strongest, 3 white
// noise (the gate says no tone).
std::vector<short> pitchRing(long sound)
{
    std::mt19937 random(3);
    std::vector<short> ring;
    switch (sound) {
    case 0:
        return a440Ring();
    case 1:
        return synthesizeRing({82.41, {1.7, 3.3, 1.3, 0.7}, 3000, 30}, 1024, random);
    case 2:
        return synthesizeRing(
            {58.27, {1.8, 1.3, 3.2, 1.9, 1.6, 5.1, 3.3, 6.5, 1.5, 2.6, 2.5}, 1200, 30}, 1024,
            random);
    default:
        ring.resize(kPoints);
        for (short& s : ring)
            s = short(std::uniform_int_distribution<int>(-5000, 5000)(random));
        return ring;
    }
}

void BM_GetFrequency(benchmark::State& state)
{
    std::vector<short> ring = pitchRing(state.range(0));
    FFTHandler fft(kPoints);
    PitchFinder finder(kPoints, kRate);
    const double* magnitudes = fft.computeFFT(ring.data());
    for (auto _ : state)
        benchmark::DoNotOptimize(finder.getFrequency(magnitudes, ring.data(), 1024));
}
BENCHMARK(BM_GetFrequency)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgName("sound");

void BM_RefineStrongestBin(benchmark::State& state)
{
    std::vector<short> ring = pitchRing(state.range(0));
    FFTHandler fft(kPoints);
    FrequencyRefiner refiner(kPoints, kRate);
    double* magnitudes = fft.computeFFT(ring.data());
    for (auto _ : state) {
        const int peak = 1 + DSPManager::getMaxima(magnitudes + 1, kPoints - 2);
        benchmark::DoNotOptimize(refiner.getFrequency(ring.data(), 1024, peak));
    }
}
BENCHMARK(BM_RefineStrongestBin)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgName("sound");

void BM_GetNearNote(benchmark::State& state)
{
    NoteManager notes;
    double f = 440.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(notes.getNearNote(f));
        f = f < 3999 ? f + 1.3 : 27.5;
    }
}
BENCHMARK(BM_GetNearNote);

void BM_GetCentPitch(benchmark::State& state)
{
    NoteManager notes;
    double f = 440.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(notes.getCentPitch(f));
        f = f < 3999 ? f + 1.3 : 27.5;
    }
}
BENCHMARK(BM_GetCentPitch);

std::vector<short> variedSound()
{
    std::mt19937 random(2);
    std::vector<short> sound;
    for (int s = 0; s < 600; ++s) {
        const auto ring = synthesizeRing({110.0 * (1 + s % 7), {0.5, 0.3}, 8000, 30}, 0, random);
        sound.insert(sound.end(), ring.begin(), ring.end());
    }
    return sound;
}

// A shown window in `view`, as for BM_ReDrawPlot, with its ring filled.
std::unique_ptr<RunningTuner> windowInView(int view, const std::vector<short>& sound = variedSound())
{
    auto window = std::make_unique<RunningTuner>(sound);
    // Only the benchmark refreshes, however long an iteration takes.
    window->leaveRefreshesToTheTest();
    window->tuner.show();
    if (view == 4) {
        window->widget<QCheckBox>("checkBox")->click();
    } else if (view == 3) {
        window->widget<QCheckBox>("checkBox")->click();
        QApplication::processEvents();
        window->widget<QCheckBox>("checkBox")->click();
    } else if (view > 0) {
        window->widget<QCheckBox>("checkBox")->click();
        window->widget<QRadioButton>(view == 1 ? "showSpectreRadioButton" : "showSignalRadioButton")
            ->click();
    }
    QApplication::processEvents();
    window->refresh(kRefreshesToFillRing);
    QApplication::processEvents();
    return window;
}

// Waits, untimed, until the capture thread has a block ready: the refresh
// is measured, not the thread's reading of the file (which waits for room
// in the hand-over between polls).
void waitForBlock(RunningTuner& window)
{
    for (int tries = 0; tries < 20000000 && window.mic.getWaitingBlocks() == 0; ++tries)
        std::this_thread::yield();
}

// One refresh as the event loop runs it: reDrawPlot, then the events it
// left (the paints of what it changed, when they are queued).
void refreshAndPaint(RunningTuner& window)
{
    window.refresh();
    QApplication::processEvents();
}

void refreshAndPaint(benchmark::State& state, RunningTuner& window)
{
    state.PauseTiming();
    waitForBlock(window);
    state.ResumeTiming();
    refreshAndPaint(window);
}

// One whole refresh in a view: 0 compact as the window opens, 1 Debug with
// the spectrum, 2 Debug with the waveform, 3 compact again after Debug was on
// and off, 4 Debug as its check box leaves it (both plots shown, the
// waveform over the spectrum). Sound for every iteration comes from a long
// file.
void BM_ReDrawPlot(benchmark::State& state)
{
    const std::unique_ptr<RunningTuner> window = windowInView(int(state.range(0)));
    for (auto _ : state)
        refreshAndPaint(state, *window);
}
BENCHMARK(BM_ReDrawPlot)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->ArgName("view")
    ->Iterations(2000);

// One whole refresh in a view (as for BM_ReDrawPlot) on one of the
// side-by-side sounds: 0 a steady 440 Hz sine, 1 a plucked E2, 2 silence.
void BM_ReDrawPlotOnSound(benchmark::State& state)
{
    const char* sounds[] = {"sine440", "pluck82", "silence"};
    const double seconds = (state.max_iterations + 2 * kRefreshesToFillRing) * 256 / 8000.0;
    const std::unique_ptr<RunningTuner> window = windowInView(
        int(state.range(0)), synthesizeSound(sounds[state.range(1)], seconds));
    for (auto _ : state)
        refreshAndPaint(state, *window);
}
BENCHMARK(BM_ReDrawPlotOnSound)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}})
    ->ArgNames({"view", "sound"})
    ->Iterations(2000);

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The compact window after Debug was on and off against the compact window as
// it opens, refreshed in turn so that both see the same machine. Counters:
// CPU microseconds per refresh of each, and their ratio (1 when a visit to
// Debug leaves nothing behind).
void BM_CompactAfterDebugAgainstOpened(benchmark::State& state)
{
    const std::unique_ptr<RunningTuner> opened = windowInView(0);
    const std::unique_ptr<RunningTuner> afterDebug = windowInView(3);
    double openedSeconds = 0, afterDebugSeconds = 0;
    for (auto _ : state) {
        waitForBlock(*opened);
        waitForBlock(*afterDebug);
        const double start = threadCpuSeconds();
        refreshAndPaint(*opened);
        const double middle = threadCpuSeconds();
        refreshAndPaint(*afterDebug);
        afterDebugSeconds += threadCpuSeconds() - middle;
        openedSeconds += middle - start;
    }
    const double n = double(state.iterations());
    state.counters["opened_us"] = 1e6 * openedSeconds / n;
    state.counters["after_debug_us"] = 1e6 * afterDebugSeconds / n;
    state.counters["after_debug_vs_opened"] = afterDebugSeconds / openedSeconds;
}
BENCHMARK(BM_CompactAfterDebugAgainstOpened)->Iterations(2000);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
