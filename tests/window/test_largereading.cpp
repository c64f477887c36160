// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

// The large reading: its layout at every window size, what it shows and
// says for a reading and for none, what it repaints, and how the window
// reaches it and leaves it (the menu, the keys, the double-click).
#include "support/contrast.h"
#include "support/runningtuner.h"
#include "window/largereadingview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>

void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

const QColor kWindow(40, 40, 40);
const QColor kText(208, 208, 208);

NoteReading reading(const char* note, int octave, int cents, double frequency,
                    double reference = 440)
{
    NoteReading r;
    r.frequency = frequency;
    r.note = note;
    r.octave = octave;
    r.cents = cents;
    r.reference = reference;
    return r;
}

// A view in the window's colours, as the window gives them.
struct DarkView {
    explicit DarkView(QSize size)
    {
        QPalette palette = view.palette();
        palette.setColor(QPalette::Window, kWindow);
        palette.setColor(QPalette::WindowText, kText);
        view.setPalette(palette);
        view.resize(size);
    }
    QImage picture()
    {
        QImage image(view.size(), QImage::Format_RGB32);
        view.render(&image);
        return image;
    }
    LargeReadingView view;
};

// The rows of `area` holding a pixel at 3 : 1 or more against the window,
// first to last: the span a reader sees of a letter.
int getInkHeight(const QImage& image, const QRect& area)
{
    int top = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (contrastRatio(image.pixelColor(x, y), kWindow) >= 3) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// Whether every pixel of `area` is the window's colour.
bool isEmpty(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != kWindow)
                return false;
    return true;
}

struct LayoutCase {
    const char* why;
    QSize size; // the view's: the window's client area between its bars
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.why;
}

class LargeReadingLayout : public ::testing::TestWithParam<LayoutCase>
{
};

// The widest and tallest texts each part may show: none may be cut, nor
// reach past its part's rectangle.
TEST_P(LargeReadingLayout, CutsNothingAndGivesTheNoteItsShare)
{
    const LayoutCase c = GetParam();
    DarkView dark(c.size);
    const LargeReadingView::Layout& l = dark.view.getLayout();
    const QRect whole(QPoint(0, 0), c.size);
    const std::pair<const char*, QRect> parts[] = {
        {"note", l.note},   {"cents", l.cents},         {"meter", l.meterRow},
        {"trace", l.trace}, {"frequency", l.frequency}, {"reference", l.reference}};
    for (const QRect& inRow : {l.meter, l.scaleLeft, l.scaleRight})
        EXPECT_TRUE(l.meterRow.contains(inRow));
    for (const auto& [name, rect] : parts) {
        EXPECT_TRUE(whole.contains(rect)) << name << " " << ::testing::PrintToString(rect);
        for (const auto& [other, otherRect] : parts) {
            if (name != other) {
                EXPECT_FALSE(rect.intersects(otherRect)) << name << " and " << other;
            }
        }
    }
    EXPECT_GT(l.trace.height(), 0) << "room left for the trace";

    const NoteReading widest[] = {
        reading("C#", 8, -50, 4186.01, 446), reading("Bb", 0, 50, 29.14, 415),
        reading("Eb", 4, -49, 311.13), reading("F#", 7, 33, 2959.96),
        reading("A", 2, -15, 109.05)};
    for (const NoteReading& r : widest) {
        // A trace across the whole scale, both ends and a gap.
        for (int i = 0; i < LargeReadingView::kTracePoints; ++i)
            dark.view.showReading(i % 40 == 39 ? NoteReading()
                                                : reading(r.note.c_str(), r.octave,
                                                          i % 101 - 50, r.frequency, r.reference));
        dark.view.showReading(r);
        const QImage image = dark.picture();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QPoint at(x, y);
                bool inPart = false;
                for (const auto& part : parts)
                    inPart = inPart || part.second.contains(at);
                if (!inPart && image.pixelColor(at) != kWindow) {
                    ADD_FAILURE() << r.note << r.octave << " drawn outside its part at " << x
                                  << "," << y;
                    x = image.width();
                    y = image.height();
                }
            }
    }

    dark.view.showReading(reading("A", 2, -15, 109.05));
    const int letter = getInkHeight(dark.picture(), l.note);
    // 40 % of the height, or a third of the width where the window is too
    // narrow for the widest note at that size.
    const double least = std::min(0.40 * c.size.height(), c.size.width() / 3.0);
    EXPECT_GE(letter, least) << "the letter is " << letter << " px";
    if (c.size.width() >= 1.25 * c.size.height()) {
        EXPECT_GE(letter, 0.40 * c.size.height()) << "the letter is " << letter << " px";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargeReadingLayout,
    ::testing::Values(
        // The smallest window, 320 x 200, less its menu and status bars.
        LayoutCase{"320x153, the smallest", {320, 153}},
        LayoutCase{"960x601, as the window opens", {960, 601}},
        LayoutCase{"1920x1033, full screen", {1920, 1033}},
        LayoutCase{"1920x1080", {1920, 1080}}, LayoutCase{"1000x300, wide and low", {1000, 300}},
        LayoutCase{"777x333, odd", {777, 333}}, LayoutCase{"641x199, odd", {641, 199}},
        LayoutCase{"1366x721", {1366, 721}}, LayoutCase{"601x481, just wide enough", {601, 481}},
        // Too narrow for the widest note at 40 % of the height.
        LayoutCase{"500x500, square", {500, 500}},
        LayoutCase{"333x777, tall and narrow", {333, 777}}));

TEST(LargeReadingTexts, AreWrittenAsAMusicianReadsThem)
{
    EXPECT_EQ(LargeReadingView::getCentsText(-15), QString::fromUtf8("\u221215 \u00a2"))
        << "the minus sign, not a hyphen";
    EXPECT_EQ(LargeReadingView::getCentsText(3), QString::fromUtf8("+3 \u00a2"));
    EXPECT_EQ(LargeReadingView::getCentsText(0), QString::fromUtf8("0 \u00a2"));
    EXPECT_EQ(LargeReadingView::getFrequencyText(109.05), "109.05 Hz");
    EXPECT_EQ(LargeReadingView::getFrequencyText(0), "");
    EXPECT_EQ(LargeReadingView::getReferenceText(440), "A4 = 440 Hz");
    EXPECT_EQ(LargeReadingView::getReferenceText(415), "A4 = 415 Hz");
    EXPECT_EQ(LargeReadingView::getNoteText(reading("A", 2, -15, 109.05)), "A2");
    EXPECT_EQ(LargeReadingView::getNoteText(reading("C#", 5, 0, 554.37)), "C#5");
    EXPECT_EQ(LargeReadingView::getNoteText(NoteReading()), "");
}

TEST(LargeReadingColours, ReadOnTheWindowAndTheMarkerOnItsRing)
{
    for (Tuning tuning : {Tuning::InTune, Tuning::Close, Tuning::Off}) {
        const QColor colour = LargeReadingView::getPartColour(tuning, kText);
        EXPECT_GE(contrastRatio(colour, kWindow), 4.5) << "text in tuning " << int(tuning);
        // The marker stands in a ring of the groove's colour.
        EXPECT_GE(contrastRatio(colour, QColor(CentsBarStyle::kGrooveColour)), 3.0) << int(tuning);
        // The trace crosses the in-tune band.
        EXPECT_GE(contrastRatio(colour, QColor(LargeReadingView::kBandColour)), 3.0) << int(tuning);
    }
    EXPECT_EQ(LargeReadingView::getPartColour(Tuning::InTune, kText),
              getTuningColour(Tuning::InTune));
    EXPECT_EQ(LargeReadingView::getPartColour(Tuning::Close, kText),
              getTuningColour(Tuning::Close));
    EXPECT_EQ(LargeReadingView::getPartColour(Tuning::Off, kText), kText);
}

// The marker's pixels, in a picture of the meter, against those just
// beside it: the ring.
TEST(LargeReadingColours, MarkerStandsOutInThePicture)
{
    DarkView dark(QSize(960, 601));
    const LargeReadingView::Layout& l = dark.view.getLayout();
    for (int cents : {-15, 0, 3, 40}) {
        dark.view.showReading(reading("A", 2, cents, 110));
        const QImage image = dark.picture();
        const double x =
            l.meter.left() + (cents + 50) * (l.meter.width() - 1) / 100.0;
        const int y = l.meter.center().y();
        const QColor marker = image.pixelColor(int(std::lround(x)), y);
        EXPECT_EQ(marker, LargeReadingView::getPartColour(getTuning(cents), kText)) << cents;
        // The ring: the nearest pixels either side that are not the marker's.
        for (int side : {-1, 1}) {
            int at = int(std::lround(x));
            while (image.pixelColor(at, y) == marker)
                at += side;
            EXPECT_GE(contrastRatio(marker, image.pixelColor(at, y)), 3.0) << cents << " side " << side;
        }
    }
}

// With no tone: no note, no number, no marker, no frequency; the
// reference stays, and the trace has a gap.
TEST(LargeReadingNoTone, ShowsNothingOfTheToneBefore)
{
    DarkView dark(QSize(960, 601));
    const LargeReadingView::Layout& l = dark.view.getLayout();
    dark.view.showReading(reading("A", 2, -15, 109.05));
    const QImage toned = dark.picture();
    for (const QRect& part : {l.note, l.cents, l.frequency})
        ASSERT_FALSE(isEmpty(toned, part));

    NoteReading none;
    none.reference = 442;
    dark.view.showReading(none);
    const QImage quiet = dark.picture();
    EXPECT_TRUE(isEmpty(quiet, l.note));
    EXPECT_TRUE(isEmpty(quiet, l.cents));
    EXPECT_TRUE(isEmpty(quiet, l.frequency));
    EXPECT_FALSE(isEmpty(quiet, l.reference));
    // No marker: the meter as with no reading ever.
    DarkView fresh(QSize(960, 601));
    EXPECT_EQ(quiet.copy(l.meter), fresh.picture().copy(l.meter));
    EXPECT_EQ(dark.view.getTrace().back(), LargeReadingView::kNoTone);
    EXPECT_EQ(dark.view.getTrace().end()[-2], -15) << "the tone before stays in the trace";
}

// Once the capture brings nothing (no device, no sound), nothing moves the
// trace on: it goes with the reading.
TEST(LargeReadingNoTone, ClearingEmptiesTheTraceToo)
{
    DarkView dark(QSize(640, 400));
    for (int i = 0; i < 10; ++i)
        dark.view.showReading(reading("E", 2, i, 82.41));
    dark.view.clearReading();
    for (int point : dark.view.getTrace())
        EXPECT_EQ(point, LargeReadingView::kNoTone);
    DarkView fresh(QSize(640, 400));
    EXPECT_EQ(dark.picture(), fresh.picture());
}

TEST(LargeReadingTrace, KeepsOnePointARefreshForFourSeconds)
{
    EXPECT_EQ(LargeReadingView::kTracePoints, 4 * 8000 / 256) << "a point a refresh, 4 s";
    DarkView dark(QSize(640, 400));
    for (int i = 0; i < LargeReadingView::kTracePoints + 7; ++i)
        dark.view.showReading(i % 5 == 4 ? NoteReading() : reading("A", 3, i % 50, 220));
    const auto& trace = dark.view.getTrace();
    for (int i = 0; i < LargeReadingView::kTracePoints; ++i) {
        const int call = i + 7; // the oldest seven went
        EXPECT_EQ(trace[std::size_t(i)], call % 5 == 4 ? LargeReadingView::kNoTone : call % 50)
            << i;
    }
}

// Another reference names the reading anew: the newest point follows, and
// no point is added for it.
TEST(LargeReadingTrace, ARetuneRenamesTheNewestPoint)
{
    DarkView dark(QSize(640, 400));
    for (int i = 0; i < 3; ++i)
        dark.view.showReading(reading("A", 2, -15, 109.05));
    dark.view.renameReading(reading("A", 2, -23, 109.05, 442));
    const auto& trace = dark.view.getTrace();
    EXPECT_EQ(trace.end()[-1], -23);
    EXPECT_EQ(trace.end()[-2], -15);
    EXPECT_EQ(trace.end()[-3], -15);
    EXPECT_EQ(trace.end()[-4], LargeReadingView::kNoTone) << "three points, as three refreshes";
    EXPECT_EQ(dark.view.findChild<QLabel*>("largeReference")->accessibleDescription(),
              "A4 = 442 Hz");
}

TEST(TunerLargeReadingRefresh, FollowsTheReference)
{
    RunningTuner window(CaptureFile::sineSamples(3 * 8000, 109.0, 8000));
    window.leaveRefreshesToTheTest();
    window.tuner.show();
    window.widget<QAction>("actionLarge_Reading")->trigger();
    auto* view = window.widget<LargeReadingView>("largeReadingView");
    window.refresh(kRefreshesToFillRing + 3);
    ASSERT_EQ(view->getTrace().back(), -15);
    window.tuner.setReference(442);
    // 109 Hz against A2 = 110.5 Hz: 23.7 cents flat.
    EXPECT_EQ(view->getTrace().back(), -23);
    EXPECT_EQ(view->getTrace().end()[-2], -15);
    ASSERT_TRUE(window.tellHeldAnnouncements());
    EXPECT_EQ(view->findChild<QLabel*>("largeNote")->accessibleDescription(), "A2, 23 cents flat");
    window.tuner.hide();
}

// What a screen reader is told, while the view is shown.
struct Spoken {
    const char* why;
    NoteReading reading;
    const char* note;
    const char* frequency;
};

void PrintTo(const Spoken& c, std::ostream* os)
{
    *os << c.why;
}

class LargeReadingSpeech : public ::testing::TestWithParam<Spoken>
{
};

TEST_P(LargeReadingSpeech, TellsTheNoteWithItsOctaveAndTheFrequency)
{
    const Spoken c = GetParam();
    DarkView dark(QSize(640, 400));
    // A reading before another, and the one to tell as the view is shown.
    dark.view.showReading(reading("D", 3, 20, 148.5));
    dark.view.showReading(c.reading);
    dark.view.show();
    QLabel* note = dark.view.findChild<QLabel*>("largeNote");
    QLabel* frequency = dark.view.findChild<QLabel*>("largeFrequency");
    EXPECT_EQ(note->accessibleName(), "Note and octave");
    EXPECT_EQ(note->accessibleDescription().toStdString(), c.note);
    EXPECT_EQ(frequency->accessibleDescription().toStdString(), c.frequency);
    dark.view.hide();
}

INSTANTIATE_TEST_SUITE_P(
    Readings, LargeReadingSpeech,
    ::testing::Values(Spoken{"flat", reading("A", 2, -15, 109.05), "A2, 15 cents flat", "109.05 Hz"},
                      Spoken{"sharp", reading("E", 4, 3, 330.39), "E4, 3 cents sharp", "330.39 Hz"},
                      Spoken{"in tune", reading("C#", 5, 0, 554.37), "C#5, in tune", "554.37 Hz"},
                      Spoken{"no note", NoteReading(), "No note", "No frequency"}));

TEST(LargeReadingSpeech, EachPartHasANameAndADescription)
{
    DarkView dark(QSize(640, 400));
    dark.view.show();
    const char* parts[] = {"largeNote",  "largeCents",     "largeMeter",
                           "largeTrace", "largeFrequency", "largeReference"};
    for (const char* name : parts) {
        auto* part = dark.view.findChild<QLabel*>(name);
        ASSERT_NE(part, nullptr) << name;
        EXPECT_FALSE(part->accessibleName().isEmpty()) << name;
        EXPECT_FALSE(part->accessibleDescription().isEmpty()) << name;
        EXPECT_TRUE(dark.view.rect().contains(part->geometry())) << name;
    }
    dark.view.hide();
    EXPECT_EQ(dark.view.findChild<QLabel*>("largeReference")->accessibleDescription(),
              "A4 = 440 Hz");
}

// A hidden view says nothing, so that the compact view's reader hears the
// compact reading alone; shown, it tells the latest reading at once.
TEST(LargeReadingSpeech, IsSilentWhileHiddenAndTellsTheLatestWhenShown)
{
    DarkView dark(QSize(640, 400));
    QLabel* note = dark.view.findChild<QLabel*>("largeNote");
    dark.view.showReading(reading("A", 2, -15, 109.05));
    dark.view.showReading(reading("A", 2, -12, 109.2));
    EXPECT_EQ(note->accessibleDescription(), "No note");
    dark.view.show();
    EXPECT_EQ(note->accessibleDescription(), "A2, 12 cents flat");
    dark.view.hide();
}

// Paints, with the area each covered, as they reach the view.
struct PaintCounter : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            area |= static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
    int paints = 0;
    QRegion area;
};

class LargeReadingRepaints : public ::testing::Test
{
protected:
    LargeReadingRepaints()
    {
        dark.view.show();
        (void)QTest::qWaitForWindowExposed(&dark.view);
        dark.view.installEventFilter(&counter);
    }
    ~LargeReadingRepaints() override { dark.view.hide(); }
    // The paints `reading` brings.
    QRegion paintedFor(const NoteReading& reading)
    {
        QApplication::processEvents();
        counter.paints = 0;
        counter.area = QRegion();
        dark.view.showReading(reading);
        QApplication::processEvents();
        return counter.area;
    }

    DarkView dark{QSize(960, 601)};
    PaintCounter counter;
};

TEST_F(LargeReadingRepaints, NothingForASteadyNoteOnItsOwnTrace)
{
    // Past a whole trace, and the refreshes that draw its last change.
    const int whole = LargeReadingView::kTracePoints + LargeReadingView::kSlowPaintRefreshes;
    const NoteReading steady = reading("A", 2, -15, 109.05);
    for (int i = 0; i < whole; ++i)
        dark.view.showReading(steady);
    for (int i = 0; i < LargeReadingView::kSlowPaintRefreshes; ++i)
        EXPECT_TRUE(paintedFor(steady).isEmpty());
    NoteReading none;
    for (int i = 0; i < whole; ++i)
        dark.view.showReading(none);
    for (int i = 0; i < LargeReadingView::kSlowPaintRefreshes; ++i)
        EXPECT_TRUE(paintedFor(none).isEmpty()) << "nor for silence";
}

TEST_F(LargeReadingRepaints, OnlyThePartsThatChanged)
{
    const LargeReadingView::Layout& l = dark.view.getLayout();
    // A trace of the one note, drawn whole.
    for (int i = 0; i < LargeReadingView::kTracePoints + LargeReadingView::kSlowPaintRefreshes; ++i)
        dark.view.showReading(reading("A", 2, -15, 109.05));
    QApplication::processEvents();
    // The last digit of the frequency alone, within a few refreshes.
    QRegion digits;
    for (int i = 0; i < LargeReadingView::kSlowPaintRefreshes; ++i)
        digits |= paintedFor(reading("A", 2, -15, 109.06));
    EXPECT_EQ(digits, QRegion(l.frequency));
    // A cent: the number and the marker where it was and is, at once.
    const QRegion cent = paintedFor(reading("A", 2, -14, 109.06));
    EXPECT_FALSE(cent.intersects(l.note)) << "the note stays";
    EXPECT_FALSE(cent.intersects(l.frequency));
    EXPECT_TRUE(cent.intersects(l.cents));
    EXPECT_LT(cent.intersected(l.meter).boundingRect().width(), l.meter.width() / 10)
        << "the marker's neighbourhood, not the whole meter";
    // The trace within a few refreshes, in the columns of its line only.
    QRegion trace = cent;
    for (int i = 1; i < LargeReadingView::kSlowPaintRefreshes; ++i)
        trace |= paintedFor(reading("A", 2, -14, 109.06));
    EXPECT_TRUE(trace.intersects(l.trace));
    EXPECT_LT(trace.intersected(l.trace).boundingRect().width(), l.trace.width() / 10);
}

// Where the tone goes, the frequency goes at once with the note and the
// number, however soon after the frequency was last drawn.
TEST_F(LargeReadingRepaints, TheToneGoingClearsEveryPartAtOnce)
{
    const LargeReadingView::Layout& l = dark.view.getLayout();
    dark.view.showReading(reading("A", 2, -15, 109.05));
    const QRegion gone = paintedFor(NoteReading());
    for (const QRect& part : {l.note, l.cents, l.frequency})
        EXPECT_TRUE(gone.intersects(part));
    EXPECT_TRUE(isEmpty(dark.picture(), l.frequency));
}

// What stands on screen after any run of readings, painted piecemeal, is
// what a whole drawing of the last one shows: no part left behind.
TEST_F(LargeReadingRepaints, LeaveOnScreenWhatAWholeDrawingShows)
{
    const NoteReading readings[] = {
        reading("A", 2, -15, 109.05), reading("A", 2, -14, 109.11), reading("A", 2, 30, 112.0),
        NoteReading(),                reading("C#", 4, 49, 280.1), reading("C", 4, -48, 254.4),
        reading("E", 2, 0, 82.41),    reading("E", 2, 1, 82.45),   reading("E", 2, 1, 82.46)};
    QScreen* screen = dark.view.screen();
    for (int round = 0; round < 3; ++round)
        for (const NoteReading& r : readings) {
            for (int i = 0; i < 1 + round; ++i)
                dark.view.showReading(r);
            QApplication::processEvents();
            const QImage shown = screen->grabWindow(dark.view.winId()).toImage().convertToFormat(
                QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), dark.view.size());
            const QImage whole = dark.picture();
            // The frequency's digits and the trace may lag a few refreshes.
            const LargeReadingView::Layout& l = dark.view.getLayout();
            for (const QRect& part : {l.note, l.cents, l.meterRow, l.reference})
                EXPECT_EQ(shown.copy(part), whole.copy(part))
                    << LargeReadingView::getNoteText(r).toStdString() << " " << r.cents
                    << " round " << round;
        }
    // A held note as the wide trace before it scrolls away: the line's
    // columns narrow, and nothing of the old line stays.
    for (int i = 0; i < LargeReadingView::kTracePoints + LargeReadingView::kSlowPaintRefreshes;
         ++i) {
        dark.view.showReading(readings[0]);
        QApplication::processEvents();
    }
    EXPECT_EQ(screen->grabWindow(dark.view.winId()).toImage().convertToFormat(QImage::Format_RGB32),
              dark.picture())
        << "within a few refreshes, the trace and the frequency too";
}

// The window: the menu, the keys, the view it came from.
class TunerLargeReading : public ::testing::Test
{
protected:
    TunerLargeReading()
    {
        window.leaveRefreshesToTheTest();
        window.tuner.show();
        window.tuner.activateWindow();
        (void)QTest::qWaitForWindowActive(&window.tuner);
    }
    ~TunerLargeReading() override { window.tuner.hide(); }

    QAction* action(const char* name) { return window.widget<QAction>(name); }
    LargeReadingView* view() { return window.widget<LargeReadingView>("largeReadingView"); }
    bool large() { return view()->isVisible(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&window.tuner, key, modifiers);
        QApplication::processEvents();
    }
    // Shows the form's views: D clicks "Debug", S the spectrum button.
    void click(const char* steps)
    {
        for (const char* s = steps; *s; ++s)
            window.widget<QAbstractButton>(*s == 'D' ? "checkBox" : "showSpectreRadioButton")
                ->click();
    }

    // Room for every view in the 800 x 600 offscreen screen, and for the
    // opened one at zoom 1.25.
    RunningTuner window{std::vector<short>(8000, 0), QRect(20, 30, 600, 400)};
};

TEST_F(TunerLargeReading, MenuEndsWithTheLargeReadingAndFullScreen)
{
    const QList<QAction*> items = window.widget<QMenu>("menuConfiguracion")->actions();
    ASSERT_GE(items.size(), 6);
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4], action("actionLarge_Reading"));
    EXPECT_EQ(items[5], action("actionFull_Screen"));
    EXPECT_EQ(action("actionLarge_Reading")->text(), "&Large reading");
    EXPECT_EQ(action("actionFull_Screen")->text(), "&Full screen");
    EXPECT_EQ(action("actionLarge_Reading")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_EQ(action("actionFull_Screen")->shortcut(), QKeySequence(Qt::Key_F11));
    for (const char* name : {"actionLarge_Reading", "actionFull_Screen"}) {
        EXPECT_TRUE(action(name)->isCheckable()) << name;
        EXPECT_FALSE(action(name)->isChecked()) << name;
    }
    EXPECT_FALSE(large()) << "the window opens on the form";
    EXPECT_TRUE(window.widget<QLabel>("noteLabel")
                    ->toolTip()
                    .endsWith("\nDouble-click or Ctrl+L: the large reading; F11: full screen"))
        << "the note's tooltip tells the keys";
}

// Ctrl+L and back, from each view: the window comes back to that view's
// size, the form and its plots as they were.
TEST_F(TunerLargeReading, CtrlLGoesToTheLargeReadingAndBackToTheViewItCameFrom)
{
    for (const char* steps : {"", "D", "S", "D"}) {
        click(steps);
        const QRect before = window.tuner.geometry();
        const bool spectrum = window.widget<QWidget>("spectralPlot")->isVisible();
        key(Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(large()) << "after " << steps;
        EXPECT_TRUE(action("actionLarge_Reading")->isChecked());
        EXPECT_EQ(window.tuner.centralWidget(), view()) << "in place of the form";
        EXPECT_FALSE(window.widget<QWidget>("centralWidget")->isVisible());
        // Between the menu bar and the status bar.
        EXPECT_EQ(view()->geometry().top(), window.tuner.menuBar()->geometry().bottom() + 1);
        EXPECT_EQ(view()->geometry().bottom(), window.tuner.statusBar()->geometry().top() - 1);
        EXPECT_EQ(view()->width(), window.tuner.width());
        EXPECT_GE(window.tuner.width(), Tuner::kLeastLargeReadingSize.width());
        EXPECT_GE(window.tuner.height(), Tuner::kLeastLargeReadingSize.height());
        key(Qt::Key_L, Qt::ControlModifier);
        EXPECT_FALSE(large());
        EXPECT_FALSE(action("actionLarge_Reading")->isChecked());
        EXPECT_EQ(window.tuner.geometry(), before) << "after " << steps;
        EXPECT_EQ(window.widget<QWidget>("spectralPlot")->isVisible(), spectrum);
    }
}

TEST_F(TunerLargeReading, TakesTheOpenedSizeThenTheUsersAndNoLessThanItsLeast)
{
    click("DD"); // the compact view, 683 x 114
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(window.tuner.size(), QSize(600, 400)) << "the size the window opened at";
    window.tuner.resize(100, 50);
    EXPECT_EQ(window.tuner.size(), Tuner::kLeastLargeReadingSize);
    window.tuner.resize(500, 300);
    key(Qt::Key_Escape);
    EXPECT_EQ(window.tuner.size(), QSize(Tuner::kWindowWidth, Tuner::kCompactHeight));
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(window.tuner.size(), QSize(500, 300)) << "the size it was given there";
}

TEST_F(TunerLargeReading, TheMenuActionAndEscapeLeaveItToo)
{
    click("D");
    action("actionLarge_Reading")->trigger();
    ASSERT_TRUE(large());
    action("actionLarge_Reading")->trigger();
    EXPECT_FALSE(large());
    EXPECT_EQ(window.tuner.height(), Tuner::kDebugHeight);

    action("actionLarge_Reading")->trigger();
    key(Qt::Key_Escape);
    EXPECT_FALSE(large());
    EXPECT_EQ(window.tuner.height(), Tuner::kDebugHeight);
    key(Qt::Key_Escape);
    EXPECT_FALSE(large()) << "Esc does nothing in the form's views";
    EXPECT_EQ(window.tuner.height(), Tuner::kDebugHeight);
}

TEST_F(TunerLargeReading, ADoubleClickOnTheNoteGoesThereAndBack)
{
    QWidget* note = window.widget<QWidget>("noteLabel");
    QTest::mouseDClick(note, Qt::LeftButton, Qt::NoModifier, note->rect().center());
    QApplication::processEvents();
    ASSERT_TRUE(large());
    EXPECT_TRUE(action("actionLarge_Reading")->isChecked());
    // On the large reading's note, and elsewhere on it.
    const LargeReadingView::Layout& l = view()->getLayout();
    QTest::mouseDClick(view(), Qt::LeftButton, Qt::NoModifier, l.trace.center());
    QApplication::processEvents();
    EXPECT_TRUE(large()) << "a double-click beside the note does nothing";
    QTest::mouseDClick(view(), Qt::LeftButton, Qt::NoModifier, l.note.center());
    QApplication::processEvents();
    EXPECT_FALSE(large());
}

TEST_F(TunerLargeReading, F11ShowsTheLargeReadingOnTheWholeScreenFromAnyView)
{
    for (const char* steps : {"", "D", "S"}) {
        click(steps);
        const QRect before = window.tuner.geometry();
        key(Qt::Key_F11);
        ASSERT_TRUE(window.tuner.isFullScreen()) << steps;
        EXPECT_TRUE(large());
        EXPECT_TRUE(action("actionFull_Screen")->isChecked());
        EXPECT_TRUE(action("actionLarge_Reading")->isChecked());
        EXPECT_EQ(window.tuner.geometry(), window.tuner.screen()->geometry());
        key(Qt::Key_F11);
        EXPECT_FALSE(window.tuner.isFullScreen());
        EXPECT_FALSE(large());
        EXPECT_FALSE(action("actionFull_Screen")->isChecked());
        EXPECT_EQ(window.tuner.geometry(), before) << steps;
    }
    // The way through the whole screen from the form is not a size the
    // user gave the large reading.
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(window.tuner.size(), QSize(600, 400));
}

TEST_F(TunerLargeReading, F11FromTheLargeReadingGoesBackToIt)
{
    key(Qt::Key_L, Qt::ControlModifier);
    window.tuner.resize(500, 300);
    const QRect before = window.tuner.geometry();
    key(Qt::Key_F11);
    ASSERT_TRUE(window.tuner.isFullScreen());
    key(Qt::Key_F11);
    EXPECT_FALSE(window.tuner.isFullScreen());
    EXPECT_TRUE(large());
    EXPECT_EQ(window.tuner.geometry(), before);
}

// Esc (or Ctrl+L) on the whole screen leaves the large reading and the
// whole screen together, back to the form's view.
TEST_F(TunerLargeReading, EscapeOnTheWholeScreenGoesBackToTheForm)
{
    for (Qt::Key leave : {Qt::Key_Escape, Qt::Key_L}) {
        click("D");
        const QRect before = window.tuner.geometry();
        key(Qt::Key_F11);
        ASSERT_TRUE(window.tuner.isFullScreen());
        key(leave, leave == Qt::Key_L ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_FALSE(window.tuner.isFullScreen());
        EXPECT_FALSE(large());
        EXPECT_FALSE(action("actionFull_Screen")->isChecked());
        EXPECT_EQ(window.tuner.geometry(), before);
        click("D");
    }
}

TEST_F(TunerLargeReading, ZoomKeysAndTheWheelDoNothingThere)
{
    key(Qt::Key_Plus, Qt::ControlModifier);
    ASSERT_EQ(window.tuner.getZoom(), 1.25);
    const QRect zoomed = window.tuner.geometry();
    key(Qt::Key_L, Qt::ControlModifier);
    const QRect shown = window.tuner.geometry();
    key(Qt::Key_Plus, Qt::ControlModifier);
    key(Qt::Key_Equal, Qt::ControlModifier);
    key(Qt::Key_Minus, Qt::ControlModifier);
    key(Qt::Key_0, Qt::ControlModifier);
    const QPointF at(view()->width() / 2.0, view()->height() / 2.0);
    QWheelEvent wheel(at, view()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view(), &wheel);
    EXPECT_EQ(window.tuner.getZoom(), 1.25);
    EXPECT_EQ(window.tuner.geometry(), shown);
    key(Qt::Key_Escape);
    EXPECT_EQ(window.tuner.geometry(), zoomed) << "the view as zoom 1.25 left it";
}

// The window hands its reading to the large one on each refresh: the note
// with its octave from the frequency, and nothing once the tone is gone.
TEST(TunerLargeReadingRefresh, ShowsTheToneAndNothingAfterIt)
{
    // 109 Hz: A2 15.8 cents flat, the cents truncated toward zero.
    RunningTuner window(concat(CaptureFile::sineSamples(3 * 8000, 109.0, 8000),
                               std::vector<short>(3 * 8000, 0)));
    window.leaveRefreshesToTheTest();
    window.tuner.show();
    window.widget<QAction>("actionLarge_Reading")->trigger();
    auto* view = window.widget<LargeReadingView>("largeReadingView");
    QLabel* note = view->findChild<QLabel*>("largeNote");
    window.refresh(kRefreshesToFillRing + 3);
    ASSERT_TRUE(window.tellHeldAnnouncements());
    EXPECT_EQ(note->accessibleDescription(), "A2, 15 cents flat");
    EXPECT_EQ(view->getTrace().back(), -15);
    // Past the tone, a ring of silence: no reading, however recent the tone.
    window.refresh(100);
    EXPECT_EQ(view->getTrace().back(), LargeReadingView::kNoTone);
    ASSERT_TRUE(window.tellHeldAnnouncements());
    EXPECT_EQ(note->accessibleDescription(), "No note");
    window.tuner.hide();
}

struct Octave {
    double frequency;
    const char* note;
};

// Scientific pitch notation: C4 is middle C, each octave begins at a C.
TEST(TunerLargeReadingRefresh, NamesTheOctaveFromTheFrequency)
{
    const Octave octaves[] = {{110.0, "A2, in tune"},   {261.63, "C4, in tune"},
                              {246.94, "B3, in tune"},  {440.0, "A4, in tune"},
                              {55.0, "A1, in tune"},    {1046.5, "C6, in tune"}};
    for (const Octave& o : octaves) {
        RunningTuner window(CaptureFile::sineSamples(2 * 8000, o.frequency, 8000));
        window.leaveRefreshesToTheTest();
        window.tuner.show();
        window.widget<QAction>("actionLarge_Reading")->trigger();
        window.refresh(kRefreshesToFillRing + 2);
        ASSERT_TRUE(window.tellHeldAnnouncements());
        EXPECT_EQ(window.widget<QLabel>("largeNote")->accessibleDescription().toStdString(),
                  o.note)
            << o.frequency;
        window.tuner.hide();
    }
}

} // namespace
