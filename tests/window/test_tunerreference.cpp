// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

// The reference pitch: the menu that chooses it, and the reading, the bars,
// the colours and the note's tooltip that follow it at once.
#include "support/runningtuner.h"
#include "window/centsbarstyle.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Counts samples, not seconds: one second's worth at the 8000 Hz rate used below, so 4 * kSeconds
// is 32000 samples, four seconds of tone.
constexpr std::size_t kSeconds = 8000;

QMenu* referenceMenu(RunningTuner& window)
{
    return window.widget<QMenu>("menuReference");
}

TEST(TunerReference, MenuComesLastWithTheTwelvePitchesAnd440Checked)
{
    // Small enough to zoom on the 800 x 600 screen.
    RunningTuner window(std::vector<short>(kSeconds, 0), QRect(0, 0, 190, 140));
    QMenu* menu = referenceMenu(window);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "&Reference A4");
    // A submenu stands in its parent's action list as its menuAction(), so that is what the last
    // entry is compared with.
    EXPECT_EQ(window.widget<QMenu>("menuConfiguracion")->actions().last(), menu->menuAction());
    const int pitches[] = {415, 430, 432, 435, 438, 440, 441, 442, 443, 444, 445, 446};
    const QList<QAction*> actions = menu->actions();
    // Fatal on a mismatch, because the loop runs over the actions and indexes pitches with the
    // same i: a thirteenth action would read past the array.
    ASSERT_EQ(actions.size(), int(std::size(pitches)));
    for (int i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(actions[i]->text(), QString("%1 Hz").arg(pitches[i]));
        EXPECT_TRUE(actions[i]->isCheckable());
        EXPECT_EQ(actions[i]->isChecked(), pitches[i] == 440) << pitches[i];
        ASSERT_NE(actions[i]->actionGroup(), nullptr);
        EXPECT_TRUE(actions[i]->actionGroup()->isExclusive());
    }
    EXPECT_EQ(window.tuner.getReference(), 440);
    EXPECT_EQ(window.tuner.getReading().reference, 440);
    // It opens as a window of its own, in the window's colours and zoom.
    EXPECT_EQ(menu->palette().color(QPalette::Window), QColor(40, 40, 40));
    // A copy on purpose: QWidget::font() returns a reference, which could follow the zoom and
    // leave nothing to compare with.
    const QFont designed = menu->font();
    window.tuner.setZoom(1.25);
    // A zoom at which the window does not fit is not taken, and the font checks below mean
    // something only once this one is.
    ASSERT_EQ(window.tuner.getZoom(), 1.25);
    EXPECT_NE(menu->font(), designed);
    EXPECT_EQ(menu->font(), window.widget<QMenu>("menuConfiguracion")->font());
    EXPECT_TRUE(window.widget<QLabel>("noteLabel")->toolTip().startsWith("A4 = 440 Hz\n"));
}

// A snapshot by value, so that what was shown before the change can still be compared after it.
struct Shown {
    QString note;
    // One signed cents value split over two bars, both counting upward: -7 cents is sharp 0, flat
    // 7.
    int sharp, flat;
    QColor colour;
    double frequency;
};

Shown shownBy(RunningTuner& w)
{
    auto* note = w.widget<QLabel>("noteLabel");
    return {note->text(), w.widget<QProgressBar>("posCentBar")->value(),
            w.widget<QProgressBar>("negCentBar")->value(),
            note->palette().color(QPalette::WindowText), w.tuner.getFrequency()};
}

// Each tone has to read as an A at 440, since the test asserts that before it changes the
// reference.
struct RetuneCase {
    const char* why;
    double tone;      // Hz
    int pitch;        // the reference chosen
    const char* note; // then shown
    int octave;
    int cents;
};

// GoogleTest finds this overload by the argument's type and names a failing case by its reason
// instead of dumping its bytes.
void PrintTo(const RetuneCase& c, std::ostream* os)
{
    *os << c.why;
}

class TunerRetune : public ::testing::TestWithParam<RetuneCase>
{
};

// A tone held while another reference is chosen: the reading it shows is
// named anew at once, before the next block, and the blocks after go on so.
TEST_P(TunerRetune, NamesTheReadingShownAnewAtOnce)
{
    const RetuneCase c = GetParam();
    RunningTuner window(CaptureFile::sineSamples(4 * kSeconds, c.tone, 8000));
    // With the timer running, a block could arrive between the trigger and the checks, and the
    // count of no refreshes would not hold.
    window.leaveRefreshesToTheTest();
    window.refresh(kRefreshesToFillRing + 4);
    const Shown before = shownBy(window);
    ASSERT_EQ(before.note, "A");
    // Both spies start after the ring is filled, so they count only what choosing the reference
    // emits.
    QSignalSpy retuned(&window.tuner, &Tuner::readingChanged);
    QSignalSpy refreshed(&window.tuner, &Tuner::refreshed);
    window.widget<QAction>(QString("actionReference%1").arg(c.pitch).toLatin1())->trigger();
    EXPECT_EQ(retuned.count(), 1);
    EXPECT_EQ(refreshed.count(), 0) << "no block came";
    EXPECT_EQ(window.tuner.getReference(), c.pitch);
    // Pass 0 sees the old block's reading renamed; the refresh(3) that ends it brings new blocks,
    // so pass 1 sees readings made under the new reference.
    for (int pass = 0; pass < 2; ++pass) {
        const Shown after = shownBy(window);
        const NoteReading& r = window.tuner.getReading();
        EXPECT_EQ(after.note, c.note) << "pass " << pass;
        EXPECT_EQ(r.note, c.note);
        EXPECT_EQ(r.octave, c.octave);
        EXPECT_EQ(r.cents, c.cents);
        EXPECT_EQ(r.reference, c.pitch);
        EXPECT_EQ(after.sharp, std::max(c.cents, 0)) << "pass " << pass;
        EXPECT_EQ(after.flat, std::max(-c.cents, 0)) << "pass " << pass;
        // The expected colour comes from the cents through the window's own functions, so this
        // checks that the label agrees with them, not which colour it is.
        EXPECT_EQ(after.colour, getTuningColour(getTuning(c.cents))) << "pass " << pass;
        EXPECT_NEAR(after.frequency, before.frequency, 0.01) << "the LCD keeps the frequency";
        window.refresh(3);
    }
    EXPECT_TRUE(window.widget<QLabel>("noteLabel")
                    ->toolTip()
                    .startsWith(QString("A4 = %1 Hz\n").arg(c.pitch)));
    // Counted over the whole menu, so that together with the next check the chosen pitch is the
    // one checked and 440 has lost its mark.
    int checked = 0;
    for (QAction* action : referenceMenu(window)->actions())
        checked += action->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(
        window.widget<QAction>(QString("actionReference%1").arg(c.pitch).toLatin1())->isChecked());
}

// The expected cents drop the fraction toward zero: -7.85 gives -7, where rounding would give -8,
// and 101.27 less the semitone's 100 leaves 1.
INSTANTIATE_TEST_SUITE_P(Pitches, TunerRetune,
                         ::testing::Values(
                             // 1200 log2(442 / 440) = 7.85: amber at 440, in tune at 442.
                             RetuneCase{"an orchestra's A at 442", 442, 442, "A", 4, 0},
                             // 1200 log2(220 / 221) = -7.85: two octaves under, now flat.
                             RetuneCase{"A3 at 442 reads flat", 220, 442, "A", 3, -7},
                             // 1200 log2(440 / 415) = 101.27: a semitone and a cent above A4.
                             RetuneCase{"modern A at baroque pitch", 440, 415, "Bb", 4, 1}));

TEST(TunerReference, WithoutAToneTheReadingTakesTheReferenceAlone)
{
    RunningTuner window(std::vector<short>(kSeconds, 0));
    window.leaveRefreshesToTheTest();
    window.refresh(kRefreshesToFillRing);
    // Set on the tuner directly, not through the menu, so the action checks below show that the
    // menu follows the setter too.
    window.tuner.setReference(432);
    EXPECT_FALSE(window.tuner.getReading().hasTone());
    EXPECT_EQ(window.tuner.getReading().reference, 432);
    EXPECT_EQ(window.widget<QLabel>("noteLabel")->text(), "");
    EXPECT_TRUE(window.widget<QAction>("actionReference432")->isChecked());
    EXPECT_FALSE(window.widget<QAction>("actionReference440")->isChecked());
    // Further blocks of silence could replace the reading, and it must still carry 432 rather than
    // go back to 440.
    window.refresh(2);
    EXPECT_EQ(window.tuner.getReading().reference, 432) << "the silence after keeps it";
}

} // namespace
