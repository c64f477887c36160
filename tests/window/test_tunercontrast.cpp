// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// Every text of the window against what it stands on, measured from the
// window's own pixels, on a light and on a dark desktop palette.
#include "support/runningtuner.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLCDNumber>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Text wants 4.5 : 1 against its background (WCAG 2, level AA).
constexpr double kLeastTextContrast = 4.5;

double relativeLuminance(const QColor& colour)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Contrast {
    QColor background;
    QColor text;
    double ratio() const { return contrastRatio(background, text); }
};

// The commonest colour of `area` is what the text stands on; the pixel that
// stands out from it most is the core of the text's strokes (the rest are
// its antialiased edges). An area without text gives 1.
Contrast measureContrast(const QImage& image, const QRect& area)
{
    std::map<QRgb, int> counts;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    if (counts.empty())
        return {};
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    QRgb text = background;
    for (const auto& [colour, count] : counts)
        if (contrastRatio(QColor(colour), QColor(background)) >
            contrastRatio(QColor(text), QColor(background)))
            text = colour;
    return {QColor(background), QColor(text)};
}

// Where a button draws its text: beside the indicator, as wide as the text.
QRect buttonTextArea(QAbstractButton* button, QStyle::SubElement contents)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect area = button->style()->subElementRect(contents, &option, button);
    const int width = button->fontMetrics().horizontalAdvance(button->text()) + 4;
    return QRect(area.topLeft(), QSize(std::min(width, area.width()), area.height()));
}

// Where a plot draws an axis title: the middle of the margin on that side,
// clear of the axis line, as long as the title.
QRect axisTitleArea(QCustomPlot* plot, QCPAxis* axis)
{
    const QRect rect = plot->axisRect()->rect();
    const int length = plot->fontMetrics().horizontalAdvance(axis->label()) + 4;
    if (axis == plot->xAxis)
        return QRect(rect.center().x() - length / 2, rect.bottom() + 3, length,
                     plot->height() - rect.bottom() - 3);
    return QRect(0, rect.center().y() - length / 2, rect.left() - 3, length);
}

// A palette as a dark desktop theme sets it (qt5ct's "darker", say): light
// text on dark grey.
QPalette darkDesktopPalette()
{
    QPalette p(QColor(66, 66, 69), QColor(46, 46, 51));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                      QPalette::BrightText, QPalette::HighlightedText})
        p.setColor(role, Qt::white);
    p.setColor(QPalette::Base, QColor(30, 29, 35));
    p.setColor(QPalette::AlternateBase, QColor(46, 46, 51));
    p.setColor(QPalette::Highlight, QColor(18, 96, 138));
    return p;
}

struct DesktopPalette {
    const char* name;
    QPalette (*make)();
};

void PrintTo(const DesktopPalette& p, std::ostream* os)
{
    *os << p.name;
}

// The application's palette before any test changed it: Qt's default,
// light one on the offscreen platform.
QPalette lightDesktopPalette()
{
    static const QPalette original = QApplication::palette();
    return original;
}

class TunerContrast : public ::testing::TestWithParam<DesktopPalette>
{
protected:
    TunerContrast()
    {
        lightDesktopPalette();
        QApplication::setPalette(GetParam().make());
        window = std::make_unique<RunningTuner>(std::vector<short>(8000, 0),
                                                QRect(20, 30, 683, 537));
        // Only the test writes the displays.
        window->leaveRefreshesToTheTest();
        window->tuner.show();
    }
    ~TunerContrast() override
    {
        window.reset();
        QApplication::setPalette(lightDesktopPalette());
    }

    struct Text {
        const char* what;
        QWidget* widget;
        QRect area; // in the widget's coordinates
    };

    // Checks every text against the picture of `widget`'s window.
    void expectLegible(const std::vector<Text>& texts)
    {
        // The layouts settle (the status bar takes the window's width).
        QApplication::processEvents();
        for (const Text& t : texts) {
            QWidget* top = t.widget->window();
            const QImage picture = top->grab().toImage();
            const QRect area = t.area.translated(t.widget->mapTo(top, QPoint(0, 0)));
            const Contrast c = measureContrast(picture, area);
            EXPECT_GE(c.ratio(), kLeastTextContrast)
                << t.what << ": " << c.text.name().toStdString() << " on "
                << c.background.name().toStdString();
        }
    }

    template <typename T> T* widget(const char* name) { return window->widget<T>(name); }
    void clickDebug() { widget<QCheckBox>("checkBox")->click(); }

    std::unique_ptr<RunningTuner> window;
};

TEST_P(TunerContrast, NoteAndMenuTitleReadInTheCompactView)
{
    ASSERT_EQ(QApplication::palette().color(QPalette::Window), GetParam().make().color(QPalette::Window))
        << "the desktop's palette is in place as the window is built";
    auto* note = widget<QLabel>("noteLabel");
    note->setText("C#");
    // The note's left part: its right part lies over the sharp bar.
    const QRect noteArea(0, 0, 180 - note->x(), note->height());
    QMenuBar* bar = window->tuner.menuBar();
    const QRect title = bar->actionGeometry(widget<QMenu>("menuConfiguracion")->menuAction());
    auto* debug = widget<QCheckBox>("checkBox");
    auto* label = widget<QLabel>("label");
    auto* status = window->tuner.statusBar();
    status->showMessage("No sound from the capture device");
    const int statusWidth =
        status->fontMetrics().horizontalAdvance(status->currentMessage()) + 12;
    expectLegible({
        {"note", note, noteArea},
        {"menu title", bar, title},
        {"Debug", debug, buttonTextArea(debug, QStyle::SE_CheckBoxContents)},
        {"label", label, label->rect()},
        {"status message", status, QRect(0, 0, statusWidth, status->height())},
    });
}

TEST_P(TunerContrast, DebugViewTextsRead)
{
    clickDebug();
    auto* signal = widget<QRadioButton>("showSignalRadioButton");
    auto* spectre = widget<QRadioButton>("showSpectreRadioButton");
    auto* lcd = widget<QLCDNumber>("maxFreqNumberAfinado");
    lcd->display(110);
    auto* lcdMax = widget<QLCDNumber>("maxFreqNumber");
    auto* signalPlot = widget<QCustomPlot>("signalPlot");
    signalPlot->replot();
    // Up to the other button, which lies under the end of this one.
    QRect signalText = buttonTextArea(signal, QStyle::SE_RadioButtonContents);
    signalText.setRight(std::min(signalText.right(), spectre->x() - signal->x() - 1));
    expectLegible({
        {"Mostrar señal", signal, signalText},
        {"Mostrar espectro", spectre, buttonTextArea(spectre, QStyle::SE_RadioButtonContents)},
        {"frequency", lcd, lcd->contentsRect()},
        {"other LCD", lcdMax, lcdMax->contentsRect()},
        {"Muestras", signalPlot, axisTitleArea(signalPlot, signalPlot->xAxis)},
        {"Amplitud", signalPlot, axisTitleArea(signalPlot, signalPlot->yAxis)},
    });

    spectre->click();
    auto* spectralPlot = widget<QCustomPlot>("spectralPlot");
    spectralPlot->replot();
    expectLegible({
        {"Frecuencia", spectralPlot, axisTitleArea(spectralPlot, spectralPlot->xAxis)},
        {"Magnitud", spectralPlot, axisTitleArea(spectralPlot, spectralPlot->yAxis)},
    });
}

TEST_P(TunerContrast, MenuItemsRead)
{
    for (const char* name : {"menuConfiguracion", "menu_Buffer_Size", "menuReference"}) {
        auto* menu = widget<QMenu>(name);
        menu->adjustSize();
        for (QAction* action : menu->actions()) {
            // As the menu opens, and with the item under the pointer.
            for (QAction* active : {static_cast<QAction*>(nullptr), action}) {
                menu->setActiveAction(active);
                const QImage picture = menu->grab().toImage();
                const Contrast c = measureContrast(picture, menu->actionGeometry(action));
                EXPECT_GE(c.ratio(), kLeastTextContrast)
                    << action->text().toStdString() << (active ? ", highlighted" : "") << ": "
                    << c.text.name().toStdString() << " on " << c.background.name().toStdString();
            }
        }
    }
}

// A reading is a graphical object, not text: 3 : 1 (WCAG 2, non-text contrast).
constexpr double kLeastPartContrast = 3.0;

TEST_P(TunerContrast, BarsFillStandsOutFromGrooveAndWindowInEveryTuning)
{
    QApplication::processEvents();
    struct State {
        int cents; // the size of the deviation, as the refresh sets a bar
        const char* tuning;
    };
    // In tune within 5 cents, close within 15, off beyond.
    const State states[] = {{3, "in tune"}, {5, "in tune"}, {10, "close"},
                            {15, "close"},  {40, "off"},    {100, "off"}};
    std::map<int, double> fillLuminance;
    for (const char* name : {"posCentBar", "negCentBar"}) {
        auto* bar = widget<QProgressBar>(name);
        for (const State& s : states) {
            widget<QProgressBar>("posCentBar")->setValue(0);
            widget<QProgressBar>("negCentBar")->setValue(0);
            bar->setValue(s.cents);
            const QImage picture = window->tuner.grab().toImage();
            const QPoint origin = bar->mapTo(&window->tuner, QPoint(0, 0));
            const int middle = origin.y() + bar->height() / 2;
            // Near where the fill starts (the left end, the right one for the
            // flat bar), at its far end, and just above the bar.
            const bool fromRight = bar->invertedAppearance();
            const int nearX = fromRight ? origin.x() + bar->width() - 4 : origin.x() + 3;
            const int farX = fromRight ? origin.x() + 4 : origin.x() + bar->width() - 5;
            const QColor fill = picture.pixelColor(nearX, middle);
            const QColor groove = picture.pixelColor(farX, middle);
            const QColor around = picture.pixelColor(nearX, origin.y() - 2);
            const std::string what = std::string(name) + " at " + std::to_string(s.cents) + " (" +
                                     s.tuning + "), fill " + fill.name().toStdString();
            if (s.cents < 100) {
                EXPECT_GE(contrastRatio(fill, groove), kLeastPartContrast)
                    << what << " on groove " << groove.name().toStdString();
            }
            EXPECT_GE(contrastRatio(fill, around), kLeastPartContrast)
                << what << " on window " << around.name().toStdString();
            fillLuminance[s.cents] = relativeLuminance(fill);
        }
    }
    // The tunings differ in lightness, lightest in tune: a noticeable
    // step (1.4 : 1) from each to the next, the same within one tuning.
    auto step = [&](int a, int b) {
        return (fillLuminance[a] + 0.05) / (fillLuminance[b] + 0.05);
    };
    EXPECT_GE(step(5, 10), 1.4) << "in tune against close";
    EXPECT_GE(step(15, 40), 1.4) << "close against off";
    EXPECT_DOUBLE_EQ(step(3, 5), 1.0);
    EXPECT_DOUBLE_EQ(step(10, 15), 1.0);
    EXPECT_DOUBLE_EQ(step(40, 100), 1.0);
}

// The check box's and the radio buttons' outlines, and the focus frame.
TEST_P(TunerContrast, IndicatorsAndFocusStandOutFromTheWindow)
{
    clickDebug();
    window->tuner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window->tuner));
    const QColor around = window->tuner.grab().toImage().pixelColor(2, 60);
    for (const char* name : {"checkBox", "showSignalRadioButton", "showSpectreRadioButton"}) {
        auto* button = widget<QAbstractButton>(name);
        window->tuner.centralWidget()->setFocus();
        QApplication::processEvents();
        QStyleOptionButton option;
        option.initFrom(button);
        const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
        const QRect indicator = button->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option,
            button);
        const QImage plain = button->grab().toImage();
        // The outline at the middle of the indicator's left edge.
        const QColor outline = plain.pixelColor(indicator.left(), indicator.center().y());
        EXPECT_GE(contrastRatio(outline, around), kLeastPartContrast)
            << name << " outline " << outline.name().toStdString() << " on "
            << around.name().toStdString();

        button->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(button->hasFocus()) << name;
        const QImage focused = button->grab().toImage();
        // The focus frame: what focus changed, at its least contrast.
        double least = 0;
        int changed = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (plain.pixel(x, y) != focused.pixel(x, y)) {
                    const double ratio = contrastRatio(focused.pixelColor(x, y), around);
                    least = changed++ == 0 ? ratio : std::min(least, ratio);
                }
        EXPECT_GT(changed, 0) << name << " shows no focus";
        EXPECT_GE(least, kLeastPartContrast) << name << " focus";
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, TunerContrast,
                         ::testing::Values(DesktopPalette{"light", &lightDesktopPalette},
                                           DesktopPalette{"dark", &darkDesktopPalette}));

} // namespace
