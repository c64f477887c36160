// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "support/capturefaults.h"
#include "support/jumpclock.h"
#include "support/mathconstants.h"
#include "support/runningtuner.h"
#include "support/stdoutcapture.h"
#include "window/centsbarstyle.h"
#include "window/largereadingview.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLCDNumber>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QtTest/QTest>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

constexpr std::size_t kSeconds = 8000;

struct Reading {
    double lcd; // the frequency the LCD shows, unrounded
    QString note;
    int posBar;
    int negBar;
};

Reading readingOf(RunningTuner& w)
{
    return {w.tuner.getFrequency(),
            w.widget<QLabel>("noteLabel")->text(), w.widget<QProgressBar>("posCentBar")->value(),
            w.widget<QProgressBar>("negCentBar")->value()};
}

// What the window shows after a tone: the sound that follows must clear it.
struct QuietCase {
    const char* why;
    std::vector<short> (*sound)(std::size_t count);
};

void PrintTo(const QuietCase& c, std::ostream* os)
{
    *os << c.why;
}

std::vector<short> noiseSamples(std::size_t count, int amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-amplitude, amplitude);
    std::vector<short> samples(count);
    for (short& s : samples)
        s = short(sample(random));
    return samples;
}

class RefreshNothingHeard : public ::testing::TestWithParam<QuietCase>
{
};

TEST_P(RefreshNothingHeard, ClearsTheReadingOfTheToneBefore)
{
    // 9 cents sharp of A4 first, so that the note and the sharp bar are lit.
    RunningTuner window(concat(CaptureFile::sineSamples(3 * kSeconds, 442.4, 8000),
                               GetParam().sound(3 * kSeconds)));
    window.refresh(kRefreshesToFillRing + 4);
    ASSERT_EQ(readingOf(window).note, "A");
    ASSERT_EQ(readingOf(window).posBar, 9);
    window.refresh(3 * kSeconds / 256 + 2);
    const Reading r = readingOf(window);
    EXPECT_EQ(r.lcd, 0.0);
    EXPECT_EQ(r.note, "");
    EXPECT_EQ(r.posBar, 0);
    EXPECT_EQ(r.negBar, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, RefreshNothingHeard,
    ::testing::Values(
        QuietCase{"silence", [](std::size_t n) { return std::vector<short>(n, 0); }},
        // The mean alone fills bin 0: an offset, not a tone.
        QuietCase{"constant offset", [](std::size_t n) { return std::vector<short>(n, 3000); }},
        QuietCase{"negative full-scale offset",
                  [](std::size_t n) { return std::vector<short>(n, -32768); }},
        QuietCase{"dither of one step", [](std::size_t n) { return noiseSamples(n, 1, 5); }},
        // Uniform in +-5675: -20 dBFS of white noise.
        QuietCase{"white noise at -20 dBFS",
                  [](std::size_t n) { return noiseSamples(n, 5675, 6); }},
        // About 1800 cents below A0, under the lowest note sought: no note,
        // where it used to read "A" far flat.
        QuietCase{"a 10 Hz tone",
                  [](std::size_t n) { return CaptureFile::sineSamples(n, 10.0, 8000); }}));

struct ToneReading {
    const char* why;
    double frequency;
    double amplitude;
    const char* note;
    int posBar;
    int negBar;
    // The note's colour: that of its tuning, or the window's text colour
    // where the reading is off.
    bool noteColoured = true;
};

void PrintTo(const ToneReading& c, std::ostream* os)
{
    *os << c.why;
}

class RefreshTone : public ::testing::TestWithParam<ToneReading>
{
};

TEST_P(RefreshTone, ShowsTheRefinedFrequencyNoteAndBars)
{
    const ToneReading c = GetParam();
    RunningTuner window(CaptureFile::sineSamples(3 * kSeconds, c.frequency, c.amplitude));
    window.refresh(kRefreshesToFillRing + 3);
    const Reading r = readingOf(window);
    EXPECT_NEAR(r.lcd, c.frequency, 0.01);
    auto* lcd = window.widget<QLCDNumber>("maxFreqNumberAfinado");
    EXPECT_EQ(Tuner::getLcdText(lcd->value(), lcd->digitCount()),
              Tuner::getLcdText(r.lcd, lcd->digitCount()))
        << "the LCD shows the reading's digits";
    EXPECT_EQ(r.note, c.note);
    EXPECT_EQ(r.posBar, c.posBar);
    EXPECT_EQ(r.negBar, c.negBar);
    const QColor noteColour =
        window.widget<QLabel>("noteLabel")->palette().color(QPalette::WindowText);
    EXPECT_EQ(noteColour, c.noteColoured
                              ? getTuningColour(getTuning(std::max(c.posBar, c.negBar)))
                              : window.tuner.palette().color(QPalette::WindowText))
        << noteColour.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tones, RefreshTone,
                         ::testing::Values(
                             // 440 Hz peaks at bin 225 (439.453125 Hz at its centre); the
                             // refinement finds the tone itself, so the musician can see "in tune".
                             ToneReading{"A4 in tune", 440.0, 8000, "A", 0, 0},
                             // 9.47 cents sharp of A4; cents truncate toward zero.
                             ToneReading{"A4 9 cents sharp", 442.4, 8000, "A", 9, 0},
                             // 1.2 cents sharp truncates to 1: the smallest sharp reading.
                             ToneReading{"A4 1 cent sharp", 440.0 * 1.000693, 8000, "A", 1, 0},
                             // -50 dBFS, yet far above the ring's rounding noise.
                             ToneReading{"A4 at -50 dBFS", 440.0, 104, "A", 0, 0},
                             // 82.41 Hz was 8 cents flat at its bin centre, 82.03 Hz.
                             ToneReading{"E2 in tune", 82.41, 8000, "E", 0, 0},
                             ToneReading{"G3 20.4 cents flat", 195.9977 * 0.988286, 8000, "G", 0,
                                         20, false},
                             // 12.4 cents flat: close.
                             ToneReading{"D3 12 cents flat", 146.8324 * 0.992863, 8000, "D", 0,
                                         12}));

// Counts what a write leaves on the reading's widgets: paints, and
// changes of their colours or fonts.
struct PaintCounter : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Paint || type == QEvent::PaletteChange || type == QEvent::FontChange)
            ++paints;
        return false;
    }
    int paints = 0;
};

// A change of a cent is painted, also where it changes the fill by less
// than a chunk of the desktop style's bars.
TEST(RefreshBars, EveryCentIsPainted)
{
    RunningTuner window(std::vector<short>(8000, 0));
    window.leaveRefreshesToTheTest();
    window.tuner.show();
    for (const char* name : {"posCentBar", "negCentBar"}) {
        auto* bar = window.widget<QProgressBar>(name);
        for (const auto& [from, to] : {std::pair(8, 3), std::pair(3, 4), std::pair(40, 39)}) {
            bar->setValue(from);
            QApplication::processEvents();
            PaintCounter counter;
            bar->installEventFilter(&counter);
            bar->setValue(to);
            QApplication::processEvents();
            bar->removeEventFilter(&counter);
            EXPECT_GT(counter.paints, 0) << name << " from " << from << " to " << to;
        }
    }
    window.tuner.hide();
}

struct SteadyCase {
    const char* why;
    std::vector<short> sound;
    // Whether what the reading shows changes from block to block.
    bool changes;
};

void PrintTo(const SteadyCase& c, std::ostream* os)
{
    *os << c.why;
}

class RefreshRepaints : public ::testing::TestWithParam<SteadyCase>
{
};

TEST_P(RefreshRepaints, TheReadingOnlyWhenWhatItShowsChanges)
{
    const SteadyCase& c = GetParam();
    RunningTuner window(c.sound);
    window.leaveRefreshesToTheTest();
    window.tuner.show();
    window.refresh(kRefreshesToFillRing + 2);
    QApplication::processEvents();
    PaintCounter counter;
    for (const char* name : {"maxFreqNumberAfinado", "noteLabel", "posCentBar", "negCentBar"})
        window.widget<QWidget>(name)->installEventFilter(&counter);
    const long writesBefore = window.tuner.getReadingWrites();
    constexpr int kRefreshes = 8;
    for (int i = 0; i < kRefreshes; ++i) {
        window.refresh();
        QApplication::processEvents();
    }
    window.tuner.hide();
    const long writes = window.tuner.getReadingWrites() - writesBefore;
    if (c.changes) {
        EXPECT_GT(counter.paints, 0) << "a reading that moves is painted";
        // The LCD and the sharp bar on every block, the note's colour once.
        EXPECT_GE(writes, 2 * kRefreshes) << "a reading that moves is written";
    } else {
        EXPECT_EQ(counter.paints, 0);
        EXPECT_EQ(writes, 0);
    }
}

// A tone that glides up a cent every block, from 8 cents sharp of A4.
std::vector<short> glideSamples(std::size_t count)
{
    std::vector<short> samples(count);
    double phase = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double cents = 8 + double(n) / 256;
        phase += 2 * kPi * 440.0 * std::pow(2.0, cents / 1200) / 8000;
        samples[n] = short(std::lround(8000 * std::sin(phase)));
    }
    return samples;
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, RefreshRepaints,
    ::testing::Values(
        // A cleared reading, cleared again on every block.
        SteadyCase{"silence", std::vector<short>(3 * kSeconds, 0), false},
        SteadyCase{"noise, no tone", noiseSamples(3 * kSeconds, 5675, 7), false},
        // The same note, bars and LCD digits on every block.
        SteadyCase{"steady A4 9 cents sharp", CaptureFile::sineSamples(3 * kSeconds, 442.4, 8000),
                   false},
        SteadyCase{"gliding tone", glideSamples(3 * kSeconds), true}));

struct LcdPair {
    double first;
    double second;
};

void PrintTo(const LcdPair& p, std::ostream* os)
{
    *os << p.first << " then " << p.second;
}

class LcdText : public ::testing::TestWithParam<LcdPair>
{
};

// The window writes the LCD as the text it shows changes: that text must be
// the one the LCD draws, seen from its pixels.
TEST_P(LcdText, DiffersExactlyWhereTheDrawnDigitsDiffer)
{
    const LcdPair p = GetParam();
    QLCDNumber lcd;
    lcd.resize(81, 41);
    lcd.display(p.first);
    const QImage first = lcd.grab().toImage();
    lcd.display(p.second);
    const QImage second = lcd.grab().toImage();
    EXPECT_EQ(first == second, Tuner::getLcdText(p.first, lcd.digitCount()) ==
                                   Tuner::getLcdText(p.second, lcd.digitCount()))
        << Tuner::getLcdText(p.first, lcd.digitCount()).toStdString() << " / "
        << Tuner::getLcdText(p.second, lcd.digitCount()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Values, LcdText,
                         ::testing::Values(LcdPair{82.411, 82.414}, LcdPair{82.411, 82.416},
                                           LcdPair{439.957, 440.04}, LcdPair{439.957, 440.06},
                                           LcdPair{99.99, 100.0}, LcdPair{1234.4, 1234.45},
                                           LcdPair{3998.04, 3998.6},
                                           LcdPair{27.5, 27.5004}, LcdPair{0, 1e-9}));

std::vector<short> offsetSamples(std::vector<short> samples, int offset)
{
    for (short& s : samples)
        s = short(s + offset);
    return samples;
}

TEST(Refresh, ToneOverAnOffsetReadsTheTone)
{
    // The mean (20000) outweighs the tone's peak (about 2500) in bin 0.
    RunningTuner window(offsetSamples(CaptureFile::sineSamples(3 * kSeconds, 440.0, 5000), 20000));
    window.refresh(kRefreshesToFillRing + 3);
    const Reading r = readingOf(window);
    EXPECT_NEAR(r.lcd, 440.0, 0.01);
    EXPECT_EQ(r.note, "A");
    EXPECT_EQ(r.posBar, 0);
    EXPECT_EQ(r.negBar, 0);
}

TEST(Refresh, NamesTheFundamentalWhenAnOvertoneIsStrongest)
{
    // E2 with its third partial (B3, 247 Hz) three times the fundamental:
    // the strongest bin is the B's, the note played the E.
    std::vector<short> samples(3 * kSeconds);
    const double f = 82.41, partials[] = {1000, 1500, 3000, 1200, 600};
    for (std::size_t n = 0; n < samples.size(); ++n) {
        double s = 0;
        for (int h = 0; h < 5; ++h)
            s += partials[h] * std::sin(2 * kPi * f * (h + 1) * double(n) / 8000 + h);
        samples[n] = short(std::lround(s));
    }
    RunningTuner window(samples);
    window.refresh(kRefreshesToFillRing + 3);
    const Reading r = readingOf(window);
    EXPECT_NEAR(r.lcd, f, 0.01);
    EXPECT_EQ(r.note, "E");
    EXPECT_EQ(r.posBar, 0);
    EXPECT_EQ(r.negBar, 0);
}

TEST(Refresh, FillsBothPlotsFromTheRingAndTheNewestBlock)
{
    RunningTuner window(CaptureFile::countingSamples(2 * kSeconds));
    window.refresh(3);
    auto* spectrum = window.widget<QCustomPlot>("spectralPlot")->graph(0);
    auto* signal = window.widget<QCustomPlot>("signalPlot")->graph(0);
    ASSERT_EQ(spectrum->dataCount(), 4096);
    for (int k = 2048; k < 4096; ++k)
        ASSERT_EQ(spectrum->data()->at(k)->value, 0.0) << "beyond the spectrum, bin " << k;
    ASSERT_EQ(signal->dataCount(), 256);
    // The third block holds 512 .. 767; each is divided by 16, toward zero.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(signal->data()->at(i)->value, double((512 + i) / 16)) << "sample " << i;
}

TEST(Refresh, TheTopBinReachesTheSpectrumSeries)
{
    // A tone at bin 2047's centre (3998.05 Hz) puts its whole amplitude
    // there: 8000 / 2 after the transform's division by its length.
    RunningTuner window(CaptureFile::sineSamples(2 * kSeconds, 2047 * 8000.0 / 4096, 8000));
    window.refresh(kRefreshesToFillRing + 2);
    auto* spectrum = window.widget<QCustomPlot>("spectralPlot")->graph(0);
    ASSERT_EQ(spectrum->dataCount(), 4096);
    EXPECT_NEAR(spectrum->data()->at(2047)->value, 4000.0, 40.0);
    EXPECT_LT(spectrum->data()->at(2046)->value, 400.0);
    EXPECT_EQ(spectrum->data()->at(2048)->value, 0.0);
}

TEST(Refresh, WaveformDivisionTruncatesTowardZero)
{
    std::vector<short> block(256);
    for (int i = 0; i < 256; ++i)
        block[i] = short(i % 2 ? -(i % 32) : (i % 32));
    RunningTuner window(concat(block, std::vector<short>(kSeconds, 0)));
    window.refresh();
    auto* signal = window.widget<QCustomPlot>("signalPlot")->graph(0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(signal->data()->at(i)->value, double(block[i] / 16)) << "sample " << i;
    EXPECT_EQ(signal->data()->at(15)->value, 0.0) << "-15 / 16 is 0";
    EXPECT_EQ(signal->data()->at(17)->value, -1.0) << "-17 / 16 is -1";
}

TEST(Refresh, ShortWaveformAfter64PrintsNoSizeWarnings)
{
    static QStringList messages;
    messages.clear();
    auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    RunningTuner window(std::vector<short>(2 * kSeconds, 100));
    window.widget<QAction>("action64")->trigger();
    window.refresh(5);
    qInstallMessageHandler(previous);
    EXPECT_EQ(window.widget<QCustomPlot>("signalPlot")->graph(0)->dataCount(), 64);
    for (const QString& m : messages)
        EXPECT_FALSE(m.contains("different sizes")) << m.toStdString();
}

QString statusOf(RunningTuner& w)
{
    return w.tuner.statusBar()->currentMessage();
}

// Runs the event loop until `done` holds; false when `timeoutMs` passed
// first. The bound only keeps a failing test short.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// The capture thread reads ahead of the window, by as many blocks as the
// hand-over holds. Schedules `fault` at its next read and refreshes through
// the blocks read before it, `shown` of which the window has taken, so that
// the next refresh meets the fault.
// Returns the faulty read's number.
long refreshUpToFault(RunningTuner& window, int shown, capturefaults::Fault fault, long count = 1)
{
    const long at = capturefaults::scheduleNext(fault, count);
    window.refresh(int(at) - shown);
    return at;
}

// The program's own timeouts, on a clock that the test makes jump past one
// instead of waiting for it.
MicManager::Timeouts getJumpingTimeouts()
{
    MicManager::Timeouts timeouts = MicManager::getDefaultTimeouts();
    timeouts.now = &jumpclock::now;
    return timeouts;
}

class RefreshWithFaults : public ::testing::Test
{
protected:
    void SetUp() override { capturefaults::reset(); }
    void TearDown() override { capturefaults::reset(); }
};

TEST_F(RefreshWithFaults, LostDeviceIsReportedOnceAndTheReadingCleared)
{
    RunningTuner window(CaptureFile::sineSamples(4 * kSeconds, 440.0, 8000));
    window.refresh(kRefreshesToFillRing + 2);
    ASSERT_EQ(readingOf(window).note, "A");
    auto* timer = window.tuner.findChild<QTimer*>();

    refreshUpToFault(window, kRefreshesToFillRing + 2, capturefaults::Fault::DeviceLost);
    StdoutCapture out;
    QSignalSpy changed(&window.tuner, &Tuner::readingChanged);
    window.refresh();
    // Views of their own hear that the reading has gone.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(window.tuner.getReading().hasTone());
    const long readsAtLoss = capturefaults::getReadCalls();
    // The timer goes on, and every tick looks at the device; none reads it.
    QSignalSpy ticks(timer, &QTimer::timeout);
    QTest::qWait(200);
    const std::string printed = out.take();
    // 250 ms apart while lost: one tick at most in 200 ms, where 10 ms
    // would make 20.
    EXPECT_LE(ticks.count(), 8) << "idle ticks";

    EXPECT_TRUE(timer->isActive()) << "it keeps ticking, to open the device again";
    EXPECT_EQ(printed, "Capture error: No such device\n");
    EXPECT_EQ(window.tuner.statusBar()->currentMessage(), "Capture error: No such device");
    EXPECT_EQ(capturefaults::getReadCalls(), readsAtLoss) << "no reads after the loss";
    const Reading after = readingOf(window);
    EXPECT_EQ(after.lcd, 0.0);
    EXPECT_EQ(after.note, "") << "no stale note beside the error";
    EXPECT_EQ(after.negBar, 0);
    EXPECT_EQ(after.posBar, 0);
}

TEST_F(RefreshWithFaults, DeviceThatComesBackClearsTheErrorAndReadsOn)
{
    RunningTuner window(CaptureFile::sineSamples(8 * kSeconds, 440.0, 8000),
                        QRect(480, 216, 960, 648), getJumpingTimeouts());
    window.refresh(kRefreshesToFillRing + 2);
    // Gone for one failed open, a reopen interval after the loss, then there
    // again at the next, an interval later: both past at once on the clock.
    refreshUpToFault(window, kRefreshesToFillRing + 2, capturefaults::Fault::DeviceLost, 1);
    StdoutCapture out;
    window.refresh();
    ASSERT_EQ(window.tuner.statusBar()->currentMessage(), "Capture error: No such device");
    QSignalSpy refreshes(&window.tuner, &Tuner::refreshed);
    const long opens = capturefaults::getOpenCalls();
    jumpclock::jump(MicManager::kReopenInterval);
    // The event loop runs the timer.
    ASSERT_TRUE(waitFor([&] { return capturefaults::getOpenCalls() > opens; }, 10000));
    EXPECT_EQ(statusOf(window), "Capture error: No such device") << "the failed reopen";
    // A jump before the failed open has set its next is lost, and that
    // reopen comes an interval later in real time.
    QTest::qWait(50);
    jumpclock::jump(MicManager::kReopenInterval);
    ASSERT_TRUE(waitFor([&] { return statusOf(window).isEmpty(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return refreshes.count() > 0; }, 10000));
    EXPECT_EQ(out.take(), "Capture error: No such device\n") << "said once";
    EXPECT_EQ(readingOf(window).note, "A");
}

TEST_F(RefreshWithFaults, TimeWithoutSoundIsToldAndTheReadingCleared)
{
    RunningTuner window(CaptureFile::sineSamples(8 * kSeconds, 440.0, 8000),
                        QRect(480, 216, 960, 648), getJumpingTimeouts());
    window.refresh(kRefreshesToFillRing + 2);
    ASSERT_EQ(readingOf(window).note, "A");
    // Reads find nothing for 24 polls of 10 ms, 25 ms once without sound:
    // more than half a second. Once they do, the clock jumps past a second,
    // well short of a stuck call's three.
    const long stallAt =
        refreshUpToFault(window, kRefreshesToFillRing + 2, capturefaults::Fault::Stall, 24);
    ASSERT_TRUE(waitFor([&] { return capturefaults::getReadCalls() > stallAt + 1; }, 10000));
    jumpclock::jump(MicManager::kSilenceTimeout);
    QSignalSpy refreshes(&window.tuner, &Tuner::refreshed);
    ASSERT_TRUE(
        waitFor([&] { return statusOf(window) == "No sound from the capture device"; }, 10000));
    EXPECT_EQ(refreshes.count(), 0) << "ticks without a block paint nothing";
    EXPECT_EQ(readingOf(window).note, "");
    EXPECT_EQ(readingOf(window).lcd, 0.0);
    ASSERT_TRUE(waitFor([&] { return statusOf(window).isEmpty(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return refreshes.count() > 0; }, 10000));
    EXPECT_EQ(readingOf(window).note, "A");
}

// The large reading's trace is not left standing while no block comes to
// move it on: it goes with the reading.
TEST_F(RefreshWithFaults, TimeWithoutSoundEmptiesTheLargeReadingsTrace)
{
    RunningTuner window(CaptureFile::sineSamples(8 * kSeconds, 440.0, 8000),
                        QRect(480, 216, 960, 648), getJumpingTimeouts());
    auto* large = window.widget<LargeReadingView>("largeReadingView");
    window.refresh(kRefreshesToFillRing + 2);
    ASSERT_EQ(large->getTrace().back(), 0);
    // A stall of 150 polls of 10 ms or more, a second of which is past at
    // once on the clock.
    const long stallAt =
        refreshUpToFault(window, kRefreshesToFillRing + 2, capturefaults::Fault::Stall, 150);
    ASSERT_TRUE(waitFor([&] { return capturefaults::getReadCalls() > stallAt + 1; }, 10000));
    jumpclock::jump(MicManager::kSilenceTimeout);
    ASSERT_TRUE(
        waitFor([&] { return statusOf(window) == "No sound from the capture device"; }, 10000));
    for (int point : large->getTrace())
        EXPECT_EQ(point, LargeReadingView::kNoTone);
}

TEST_F(RefreshWithFaults, DisplaysHoldUntilTheRingIsWholeAgainAfterAnOverrun)
{
    RunningTuner window(CaptureFile::sineSamples(4 * kSeconds, 440.0, 8000));
    window.refresh(kRefreshesToFillRing + 2);
    refreshUpToFault(window, kRefreshesToFillRing + 2, capturefaults::Fault::Overrun);
    QSignalSpy refreshes(&window.tuner, &Tuner::refreshed);
    auto* signal = window.widget<QCustomPlot>("signalPlot")->graph(0);
    const double waveBefore = signal->data()->at(7)->value;
    // The block after the overrun and the 14 after it still share the ring
    // with sound from before it.
    window.refresh(kRefreshesToFillRing - 1);
    EXPECT_EQ(refreshes.count(), 0);
    EXPECT_EQ(signal->data()->at(7)->value, waveBefore) << "held";
    window.refresh();
    EXPECT_EQ(refreshes.count(), 1) << "the 16th block fills the ring anew";
    EXPECT_EQ(readingOf(window).note, "A");
}

TEST_F(RefreshWithFaults, WindowStaysLiveThroughASuspendThatLasts)
{
    RunningTuner window(CaptureFile::sineSamples(8 * kSeconds, 440.0, 8000),
                        QRect(480, 216, 960, 648), getJumpingTimeouts());
    window.refresh(kRefreshesToFillRing + 2);
    // Suspended for 24 resume tries, one every poll of 10 ms, 25 ms once
    // without sound: more than half a second. Once they begin, the clock
    // jumps past a second without sound, well short of a stuck call's three.
    refreshUpToFault(window, kRefreshesToFillRing + 2, capturefaults::Fault::LongSuspend, 24);
    int turns = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&turns] { ++turns; });
    probe.start(20);
    ASSERT_TRUE(waitFor([&] { return capturefaults::getResumeCalls() > 1; }, 10000));
    jumpclock::jump(MicManager::kSilenceTimeout);
    ASSERT_TRUE(
        waitFor([&] { return statusOf(window) == "No sound from the capture device"; }, 10000));
    const int turnsBeforeSilence = turns;
    ASSERT_TRUE(waitFor([&] { return statusOf(window).isEmpty(); }, 20000));
    // A window held in the suspend would see at most a turn or two here.
    EXPECT_GT(turns - turnsBeforeSilence, 10) << "the event loop kept turning";
    QSignalSpy refreshes(&window.tuner, &Tuner::refreshed);
    ASSERT_TRUE(waitFor([&] { return refreshes.count() > 0; }, 10000));
    EXPECT_EQ(readingOf(window).note, "A");
}

TEST_F(RefreshWithFaults, DeviceThatDoesNotAnswerAtStartIsAwaitedThenRead)
{
    // A sound server that is stopped: the first open hangs past the deadline.
    capturefaults::hangOpens(true);
    // The program waits two seconds for it before the window opens; a fifth
    // of a second is as long as a wait here.
    MicManager::Timeouts timeouts = MicManager::getDefaultTimeouts();
    timeouts.firstOpenDeadline = std::chrono::milliseconds(200);
    RunningTuner window(CaptureFile::sineSamples(4 * kSeconds, 440.0, 8000),
                        QRect(480, 216, 960, 648), timeouts);
    QSignalSpy refreshes(&window.tuner, &Tuner::refreshed);
    ASSERT_TRUE(
        waitFor([&] { return statusOf(window) == "Waiting for the capture device"; }, 5000));
    EXPECT_EQ(readingOf(window).note, "");
    EXPECT_EQ(refreshes.count(), 0);
    capturefaults::release();
    ASSERT_TRUE(waitFor([&] { return refreshes.count() > kRefreshesToFillRing; }, 10000));
    EXPECT_EQ(statusOf(window), "");
    EXPECT_EQ(readingOf(window).note, "A");
}

TEST_F(RefreshWithFaults, ReadThatNeverReturnsIsALossAndReadingGoesOnAfterIt)
{
    // On the real clock, not the jumping one: the hang goes to whichever
    // capture thread reads next, and where the other tests share the
    // process (the thread sanitizer's run) a jump for it failed the test.
    RunningTuner window(CaptureFile::sineSamples(8 * kSeconds, 440.0, 8000));
    window.refresh(kRefreshesToFillRing + 2);
    refreshUpToFault(window, kRefreshesToFillRing + 2, capturefaults::Fault::Hang);
    StdoutCapture out;
    ASSERT_TRUE(waitFor(
        [&] { return statusOf(window) == "Capture error: The capture device does not answer"; },
        10000));
    EXPECT_EQ(readingOf(window).note, "") << "no stale note beside the error";
    QSignalSpy refreshes(&window.tuner, &Tuner::refreshed);
    ASSERT_TRUE(waitFor([&] { return refreshes.count() > kRefreshesToFillRing; }, 10000));
    EXPECT_EQ(statusOf(window), "");
    EXPECT_EQ(readingOf(window).note, "A");
    EXPECT_EQ(out.take(), "Capture error: The capture device does not answer\n");
    EXPECT_EQ(capturefaults::getMainThreadCalls(), 0) << "the window's thread called libasound";
}

// A loss whose reason changes while it lasts is told again, in the status
// bar and on the console: every capture thread hangs in its first read, and
// once the most have been given up the capture says to restart the tuner.
TEST_F(RefreshWithFaults, LossWhoseReasonChangesIsToldAgain)
{
    for (long read = 0; read <= MicManager::kMaxGivenUpThreads; ++read)
        capturefaults::schedule(read, capturefaults::Fault::Hang);
    MicManager::Timeouts quick = MicManager::getDefaultTimeouts();
    quick.stuckCall = std::chrono::milliseconds(150);
    quick.closeWait = std::chrono::milliseconds(100);
    StdoutCapture out;
    RunningTuner window(CaptureFile::sineSamples(4 * kSeconds, 440.0, 8000),
                        QRect(480, 216, 960, 648), quick);
    const QString noAnswer = "Capture error: The capture device does not answer";
    const QString restart = noAnswer + "; restart the tuner once it does";
    // The event loop runs the timer, whose ticks give the stuck threads up.
    ASSERT_TRUE(waitFor([&] { return statusOf(window) == restart; }, 10000))
        << statusOf(window).toStdString();
    EXPECT_EQ(out.take(), (noAnswer + "\n" + restart + "\n").toStdString());
}

TEST_F(RefreshWithFaults, TimerDrivesRefreshesThroughTheEventLoop)
{
    RunningTuner window(CaptureFile::sineSamples(4 * kSeconds, 440.0, 8000));
    const long before = capturefaults::getReadCalls();
    QTest::qWait(200);
    EXPECT_GT(capturefaults::getReadCalls(), before);
    EXPECT_EQ(window.widget<QLabel>("noteLabel")->text(), "A");
}

} // namespace
