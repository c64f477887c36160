// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The font chosen from a rectangle, and the note label drawn in it.
#include "analysis/notemanager.h"
#include "support/runningtuner.h"
#include "window/textfitter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

// Rows and columns of `image` that hold ink: pixels other than its commonest
// colour (what the text stands on). A left-aligned text begins at the left
// edge; it is cut where its ink reaches another edge.
struct Ink {
    QRect bounds;             // empty without ink
    bool touchesEdge = false; // the top, bottom or right edge
};

Ink findInk(const QImage& image)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most)
            std::tie(background, most) = std::pair(colour, count);
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                ink.bounds |= QRect(x, y, 1, 1);
                ink.touchesEdge =
                    ink.touchesEdge || y == 0 || x == image.width() - 1 || y == image.height() - 1;
            }
    return ink;
}

QFont boldAt(int pixelSize)
{
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    return font;
}

struct FitCase {
    const char* why;
    QSize box;
    Qt::Alignment alignment;
    const char* text;
    int pixelSize;
    bool fits;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.why;
}

class TextFits : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(TextFits, AsItsInkLiesInsideTheBox)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(TextFitter(c.box, c.alignment).fits(boldAt(c.pixelSize), c.text), c.fits);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, TextFits,
    ::testing::Values(
        FitCase{"small text, roomy box", {200, 100}, Qt::AlignCenter, "C#", 20, true},
        // A 40 px font's capitals alone stand about 29 px high.
        FitCase{"capitals taller than the box", {200, 20}, Qt::AlignCenter, "C#", 40, false},
        FitCase{"wider than the box", {30, 100}, Qt::AlignCenter, "Mostrar", 20, false},
        // Centred vertically, a line box taller than the rectangle runs
        // out on both sides, though the letters alone would fit.
        FitCase{"left and centred, as a label draws",
                {59, 18},
                Qt::AlignLeft | Qt::AlignVCenter,
                "Ab",
                60,
                false},
        FitCase{"nothing in an empty box", {0, 0}, Qt::AlignLeft, "A", 10, false},
        FitCase{"an empty text fits", {10, 10}, Qt::AlignLeft, "", 10, true}));

TEST(TextFitter, LargestFontFitsEveryTextAndOnePixelMoreDoesNot)
{
    const QStringList texts{"A", "C#", "Bb", "Ab"};
    const TextFitter fitter({59, 18}, Qt::AlignLeft | Qt::AlignVCenter);
    const QFont font = fitter.getLargestFont(boldAt(9), texts, 100);
    EXPECT_TRUE(font.bold()) << "the weight is kept";
    for (const QString& text : texts)
        EXPECT_TRUE(fitter.fits(font, text)) << text.toStdString();
    const QFont larger = boldAt(font.pixelSize() + 1);
    EXPECT_FALSE(std::all_of(texts.begin(), texts.end(),
                             [&](const QString& t) { return fitter.fits(larger, t); }));
    EXPECT_EQ(fitter.getLargestFont(boldAt(9), texts, 5).pixelSize(), 5) << "the bound holds";
    const TextFitter narrow({4, 18}, Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(narrow.getLargestFont(boldAt(9), {"Mostrar espectro"}, 100).pixelSize(), 1)
        << "a text that never fits gets the smallest size";
}

// The note label of the real window, each name drawn into it as it shows it.
class NoteLabel : public ::testing::Test
{
protected:
    NoteLabel() { window.leaveRefreshesToTheTest(); }
    QLabel* note() { return window.widget<QLabel>("noteLabel"); }
    // Each name the note table gives, the twelve semitones from A4.
    QStringList names()
    {
        QStringList list;
        NoteManager table;
        for (int k = 0; k < 12; ++k)
            list << QString::fromStdString(table.getNearNote(440.0 * std::pow(2.0, k / 12.0)));
        return list;
    }
    Ink inkOf(const QString& name)
    {
        note()->setText(name);
        return findInk(note()->grab().toImage());
    }

    RunningTuner window{std::vector<short>(8000, 0)};
};

TEST_F(NoteLabel, EveryNameShowsWholeInLargeBoldLetters)
{
    EXPECT_TRUE(note()->font().bold());
    EXPECT_EQ(note()->geometry(), QRect(150, 30, 59, 18)) << "the form's rectangle";
    EXPECT_EQ(note()->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    for (const QString& name : names()) {
        const Ink ink = inkOf(name);
        EXPECT_FALSE(ink.touchesEdge) << name.toStdString() << " is cut";
        // The default 9 pt text stood 9 px high; the capitals now stand 13 or more.
        EXPECT_GE(ink.bounds.height(), 13) << name.toStdString();
    }
}

TEST_F(NoteLabel, OnePixelLargerWouldCutAName)
{
    QFont larger = note()->font();
    larger.setPixelSize(larger.pixelSize() + 1);
    note()->setFont(larger);
    bool cut = false;
    for (const QString& name : names())
        cut = cut || inkOf(name).touchesEdge;
    EXPECT_TRUE(cut);
}

// The texts in fixed rectangles under desktop fonts from 9 to 12 points:
// each shows whole, in the desktop's font where it fits and otherwise in
// the largest size that does.
class DesktopFont : public ::testing::TestWithParam<int>
{
protected:
    static QFont original()
    {
        static const QFont font = QApplication::font();
        return font;
    }
    DesktopFont()
    {
        original();
        QApplication::setFont(QFont("DejaVu Sans", GetParam()));
        window = std::make_unique<RunningTuner>(std::vector<short>(8000, 0));
        window->leaveRefreshesToTheTest();
    }
    ~DesktopFont() override
    {
        window.reset();
        QApplication::setFont(original());
    }
    std::unique_ptr<RunningTuner> window;
};

TEST_P(DesktopFont, NoTextIsCut)
{
    window->widget<QLabel>("noteLabel")->setText("C#");
    for (const char* name :
         {"label", "checkBox", "showSignalRadioButton", "showSpectreRadioButton", "noteLabel"}) {
        QWidget* w = window->widget<QWidget>(name);
        EXPECT_FALSE(findInk(w->grab().toImage()).touchesEdge) << name << " is cut";
        if (std::string(name) == "noteLabel")
            continue;
        const bool shrunk = w->testAttribute(Qt::WA_SetFont);
        if (GetParam() == 9) {
            EXPECT_FALSE(shrunk) << name << ": the form's texts fit at 9 points";
        }
        if (shrunk) {
            EXPECT_LT(QFontInfo(w->font()).pixelSize(), QFontInfo(QApplication::font()).pixelSize())
                << name;
            // A pixel larger cuts it: it shrank no further than needed.
            QFont larger = w->font();
            larger.setPixelSize(larger.pixelSize() + 1);
            w->setFont(larger);
            EXPECT_TRUE(findInk(w->grab().toImage()).touchesEdge) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Points, DesktopFont, ::testing::Values(9, 10, 11, 12));

} // namespace
