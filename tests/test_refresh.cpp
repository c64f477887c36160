// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "support/capturefaults.h"
#include "support/runningtuner.h"
#include "support/stdoutcapture.h"

#include <QAction>
#include <QLCDNumber>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QtTest/QTest>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Feeds prepared samples to a tuner window and checks what its widgets show. Tests move time on in
// two ways: refresh(n) steps the window directly, while waits on the event loop let its own timer
// do the work. A reading needs a full ring of 4096 samples, 16 blocks of 256, so most tests
// refresh past that point before looking. The fault tests plan a failure at a coming read and then
// follow the status bar, the reading and the refreshed signal through loss and recovery. Sample
// counts are multiples of kSeconds, one second at 8000 samples a second.
constexpr std::size_t kSeconds = 8000;

struct Reading {
    double lcd;
    QString note;
    int posBar;
    int negBar;
};

// The braces fill Reading by position, so their order must follow its fields. value() gives the
// LCD's stored double, which lets callers compare far closer than the drawn digits would.
Reading readingOf(RunningTuner& w)
{
    return {w.widget<QLCDNumber>("maxFreqNumberAfinado")->value(),
            w.widget<QLabel>("noteLabel")->text(), w.widget<QProgressBar>("posCentBar")->value(),
            w.widget<QProgressBar>("negCentBar")->value()};
}

// Zero input still names a note: frequency 0 goes with "A" here. An empty note stands for a
// cleared reading, as after a lost device.
TEST(Refresh, SilenceReadsAWithBothBarsEmpty)
{
    // 18 refreshes take 4608 of these 16000 samples, so the input does not run out.
    RunningTuner window(std::vector<short>(2 * kSeconds, 0));
    window.refresh(kRefreshesToFillRing + 2);
    const Reading r = readingOf(window);
    EXPECT_EQ(r.lcd, 0.0);
    EXPECT_EQ(r.note, "A");
    EXPECT_EQ(r.posBar, 0);
    EXPECT_EQ(r.negBar, 0);
}

// One tone and the reading it must give. The bars hold whole cents, sharp in posBar and flat in
// negBar, and the unused one is 0.
struct ToneReading {
    const char* why;
    double frequency;
    const char* note;
    int posBar;
    int negBar;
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
    RunningTuner window(CaptureFile::sineSamples(3 * kSeconds, c.frequency, 8000));
    window.refresh(kRefreshesToFillRing + 3);
    const Reading r = readingOf(window);
    // Bins lie 8000 / 4096 = 1.953125 Hz apart, so a bin centre alone would fail this bound: 82.41
    // Hz lies 0.38 Hz from its nearest centre, 82.03 Hz.
    EXPECT_NEAR(r.lcd, c.frequency, 0.01);
    EXPECT_EQ(r.note, c.note);
    EXPECT_EQ(r.posBar, c.posBar);
    EXPECT_EQ(r.negBar, c.negBar);
}

INSTANTIATE_TEST_SUITE_P(Tones, RefreshTone,
                         ::testing::Values(
                             // 440 Hz peaks at bin 225 (439.453125 Hz at its centre); the
                             // refinement finds the tone itself, so the musician can see "in tune".
                             ToneReading{"A4 in tune", 440.0, "A", 0, 0},
                             // 9.47 cents sharp of A4; cents truncate toward zero.
                             ToneReading{"A4 9 cents sharp", 442.4, "A", 9, 0},
                             // 82.41 Hz was 8 cents flat at its bin centre, 82.03 Hz.
                             ToneReading{"E2 in tune", 82.41, "E", 0, 0},
                             ToneReading{"G3 20.4 cents flat", 195.9977 * 0.988286, "G", 0, 20}));

// A constant has no component except at 0 Hz, so it must give the same 0 and "A" as silence,
// however large the offset.
TEST(Refresh, ConstantOffsetReadsLikeSilence)
{
    RunningTuner window(std::vector<short>(2 * kSeconds, 3000));
    window.refresh(kRefreshesToFillRing + 2);
    EXPECT_EQ(readingOf(window).lcd, 0.0);
    EXPECT_EQ(readingOf(window).note, "A");
}

TEST(Refresh, FillsBothPlotsFromTheRingAndTheNewestBlock)
{
    RunningTuner window(CaptureFile::countingSamples(2 * kSeconds));
    window.refresh(3);
    auto* spectrum = window.widget<QCustomPlot>("spectralPlot")->graph(0);
    auto* signal = window.widget<QCustomPlot>("signalPlot")->graph(0);
    // Checked with ASSERT before the loop, because at() past the last point gives the end
    // iterator, which must not be dereferenced.
    ASSERT_EQ(spectrum->dataCount(), 4096);
    // 4096 real samples give 2048 bins below half the sample rate; the series keeps its full
    // length and holds zeros above them.
    for (int k = 2048; k < 4096; ++k)
        ASSERT_EQ(spectrum->data()->at(k)->value, 0.0) << "beyond the spectrum, bin " << k;
    ASSERT_EQ(signal->dataCount(), 256);
    // The third block holds 512 .. 767; each is divided by 16, toward zero.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(signal->data()->at(i)->value, double((512 + i) / 16)) << "sample " << i;
}

TEST(Refresh, WaveformDivisionTruncatesTowardZero)
{
    std::vector<short> block(256);
    // Even samples are positive and odd ones negative, from -31 to 30, so the block has values on
    // both sides of -16 and 16. A right shift by 4 would turn -15 into -1, where division gives 0.
    for (int i = 0; i < 256; ++i)
        block[i] = short(i % 2 ? -(i % 32) : (i % 32));
    // The zeros behind the block only keep the input going; a single refresh shows the first 256
    // samples.
    RunningTuner window(concat(block, std::vector<short>(kSeconds, 0)));
    window.refresh();
    auto* signal = window.widget<QCustomPlot>("signalPlot")->graph(0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(signal->data()->at(i)->value, double(block[i] / 16)) << "sample " << i;
    EXPECT_EQ(signal->data()->at(15)->value, 0.0) << "-15 / 16 is 0";
    EXPECT_EQ(signal->data()->at(17)->value, -1.0) << "-17 / 16 is -1";
}

TEST(Refresh, ToneBelowTheTableLeavesTheFlatBarAlone)
{
    // 440 Hz first sets the flat bar; then a 10 Hz tone lies about 1800 cents
    // below A0, outside the bar's 0 .. 100, so the bar keeps its value.
    RunningTuner window(concat(CaptureFile::sineSamples(3 * kSeconds, 440.0, 8000),
                               CaptureFile::sineSamples(3 * kSeconds, 10.0, 8000)));
    // 20 refreshes take 5120 samples, all from the 440 Hz part, which is 24000 long.
    window.refresh(kRefreshesToFillRing + 4);
    const int flatBefore = readingOf(window).negBar;
    // 3 * 8000 / 256 is 93 in whole numbers, so 95 more refreshes bring the total to 115, or 29440
    // samples. That is 5440 past the change of tone, and the ring of 4096 holds nothing but the 10
    // Hz tone.
    window.refresh(3 * kSeconds / 256 + 2);
    const Reading r = readingOf(window);
    EXPECT_LT(r.lcd, 27.5);
    EXPECT_EQ(r.note, "A");
    EXPECT_EQ(r.posBar, 0);
    EXPECT_EQ(r.negBar, flatBefore);
}

TEST(Refresh, ShortWaveformAfter64PrintsNoSizeWarnings)
{
    // A message handler is a plain function pointer, so the lambda cannot capture and needs a
    // static list. The list outlives the test, hence the clear() for repeated runs.
    static QStringList messages;
    messages.clear();
    auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    RunningTuner window(std::vector<short>(2 * kSeconds, 100));
    // From here the plot takes 64 points of a 256-sample block. QCustomPlot warns when keys and
    // values differ in length, so both must be cut to 64.
    window.widget<QAction>("action64")->trigger();
    window.refresh(5);
    // Put back before the checks, so that later messages reach the usual handler and not the list.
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

// The planned faults belong to the process and not to a window, so they are reset on both sides of
// a test to keep one test's fault out of the next.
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

    // Reads are counted from zero, so the count so far is the index of the next read, and the
    // refresh below meets the fault.
    capturefaults::schedule(capturefaults::getReadCalls(), capturefaults::Fault::DeviceLost);
    StdoutCapture out;
    window.refresh();
    const long readsAtLoss = capturefaults::getReadCalls();
    // The timer goes on, and every tick looks at the device; none reads it.
    QTest::qWait(100);
    // Taken before the checks, since GoogleTest also reports failures on stdout.
    const std::string printed = out.take();

    EXPECT_TRUE(timer->isActive()) << "it keeps ticking, to open the device again";
    // Equality, after 100 ms of further ticks, shows that the error was printed once and not on
    // every tick.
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
    RunningTuner window(CaptureFile::sineSamples(8 * kSeconds, 440.0, 8000));
    window.refresh(kRefreshesToFillRing + 2);
    // Gone for one failed open, about a second, then there again.
    capturefaults::schedule(capturefaults::getReadCalls(), capturefaults::Fault::DeviceLost, 1);
    StdoutCapture out;
    window.refresh();
    ASSERT_EQ(window.tuner.statusBar()->currentMessage(), "Capture error: No such device");
    // Created after the loss, so it counts only refreshes that follow it.
    QSignalSpy refreshes(&window.tuner, &Tuner::refreshed);
    // The event loop runs the timer.
    ASSERT_TRUE(waitFor([&] { return statusOf(window).isEmpty(); }, 10000));
    // An empty status tells that the device is back, not that sound has been shown; the reading is
    // looked at only after a real refresh.
    ASSERT_TRUE(waitFor([&] { return refreshes.count() > 0; }, 10000));
    EXPECT_EQ(out.take(), "Capture error: No such device\n") << "said once";
    EXPECT_EQ(readingOf(window).note, "A");
}

TEST_F(RefreshWithFaults, TimeWithoutSoundIsToldAndTheReadingCleared)
{
    RunningTuner window(CaptureFile::sineSamples(8 * kSeconds, 440.0, 8000));
    window.refresh(kRefreshesToFillRing + 2);
    ASSERT_EQ(readingOf(window).note, "A");
    // Reads find nothing for 150 ticks of 10 ms or more: well over a second.
    capturefaults::schedule(capturefaults::getReadCalls(), capturefaults::Fault::Stall, 150);
    // Set up before the wait, so the zero below covers the whole time up to the message.
    QSignalSpy refreshes(&window.tuner, &Tuner::refreshed);
    ASSERT_TRUE(
        waitFor([&] { return statusOf(window) == "No sound from the capture device"; }, 10000));
    EXPECT_EQ(refreshes.count(), 0) << "ticks without a block paint nothing";
    EXPECT_EQ(readingOf(window).note, "");
    EXPECT_EQ(readingOf(window).lcd, 0.0);
    // The stall ends by itself after its 150 empty reads, and the message must go without any help
    // from the test.
    ASSERT_TRUE(waitFor([&] { return statusOf(window).isEmpty(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return refreshes.count() > 0; }, 10000));
    EXPECT_EQ(readingOf(window).note, "A");
}

TEST_F(RefreshWithFaults, DisplaysHoldUntilTheRingIsWholeAgainAfterAnOverrun)
{
    RunningTuner window(CaptureFile::sineSamples(4 * kSeconds, 440.0, 8000));
    window.refresh(kRefreshesToFillRing + 2);
    QSignalSpy refreshes(&window.tuner, &Tuner::refreshed);
    auto* signal = window.widget<QCustomPlot>("signalPlot")->graph(0);
    // 440 Hz runs 14.08 periods in a block, so successive blocks start 0.08 of a period apart and
    // sample 7 changes when a new block is drawn. An unchanged value therefore means a held plot.
    const double waveBefore = signal->data()->at(7)->value;

    capturefaults::schedule(capturefaults::getReadCalls(), capturefaults::Fault::Overrun);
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
    RunningTuner window(CaptureFile::sineSamples(8 * kSeconds, 440.0, 8000));
    window.refresh(kRefreshesToFillRing + 2);
    // Suspended for 120 resume tries, one a tick (10 ms apart, 50 ms once the
    // window says there is no sound): two seconds or more.
    capturefaults::schedule(capturefaults::getReadCalls(), capturefaults::Fault::LongSuspend, 120);
    int turns = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&turns] { ++turns; });
    // A timer of the test's own, apart from the window's, so its count shows whether the event
    // loop itself keeps turning.
    probe.start(20);
    ASSERT_TRUE(
        waitFor([&] { return statusOf(window) == "No sound from the capture device"; }, 10000));
    // Counting starts once the message is up, so the turns compared below fall within the rest of
    // the suspend.
    const int turnsBeforeSilence = turns;
    ASSERT_TRUE(waitFor([&] { return statusOf(window).isEmpty(); }, 20000));
    // A window held in the suspend would see at most a turn or two here.
    EXPECT_GT(turns - turnsBeforeSilence, 10) << "the event loop kept turning";
    QSignalSpy refreshes(&window.tuner, &Tuner::refreshed);
    ASSERT_TRUE(waitFor([&] { return refreshes.count() > 0; }, 10000));
    EXPECT_EQ(readingOf(window).note, "A");
}

TEST_F(RefreshWithFaults, TimerDrivesRefreshesThroughTheEventLoop)
{
    RunningTuner window(std::vector<short>(4 * kSeconds, 0));
    const long before = capturefaults::getReadCalls();
    // There is no refresh() call in this test; any new read must come from the window's own timer.
    QTest::qWait(200);
    EXPECT_GT(capturefaults::getReadCalls(), before);
    EXPECT_EQ(window.widget<QLabel>("noteLabel")->text(), "A");
}

} // namespace
