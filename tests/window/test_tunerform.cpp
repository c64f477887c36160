// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "support/runningtuner.h"

#include <QAction>
#include <QCheckBox>
#include <QLCDNumber>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One second or less of sound is not the point here: all 8000 samples are zero, so no note is
// found and the widgets keep the values they were built with, which the tests below compare.
std::vector<short> silence()
{
    return std::vector<short>(8000, 0);
}

// One row is one run of the parameterised test. The geometry is x, y, width and height relative to
// the parent. A null text skips the text check, while "" demands that the text be empty.
struct WidgetRow {
    const char* name;
    const char* type;
    QRect geometry;
    const char* text; // nullptr: the widget has no text
    bool shownInitially;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WidgetRow. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const WidgetRow& row, std::ostream* os)
{
    *os << row.name;
}

// The form's widgets in creation order, which is also their stacking order.
const WidgetRow kCentralWidgets[] = {
    {"spectralPlot", "QCustomPlot", {10, 80, 661, 321}, nullptr, false},
    {"showSpectreRadioButton", "QRadioButton", {430, 20, 141, 22}, "&Mostrar espectro", false},
    {"showSignalRadioButton", "QRadioButton", {310, 20, 120, 22}, "Mostrar se&ñal", false},
    {"signalPlot", "QCustomPlot", {10, 80, 661, 321}, nullptr, false},
    {"checkBox", "QCheckBox", {590, 20, 88, 22}, "Debug", true},
    {"maxFreqNumber", "QLCDNumber", {170, 410, 81, 41}, nullptr, true},
    {"label", "QLabel", {30, 420, 131, 18}, "Frecuencia máxima", true},
    {"posCentBar", "QProgressBar", {180, 30, 118, 23}, nullptr, true},
    {"negCentBar", "QProgressBar", {20, 30, 118, 23}, nullptr, true},
    {"noteLabel", "QLabel", {150, 30, 59, 18}, "", true},
    {"maxFreqNumberAfinado", "QLCDNumber", {290, 410, 81, 41}, nullptr, true},
};

// One window serves all the rows, because the test only reads from it. A test added here must not
// change the window, or the rows run after it would see the change.
class TunerForm : public ::testing::TestWithParam<WidgetRow>
{
protected:
    // The window is built here and not in a static initialiser, because a QWidget may only be
    // created once the QApplication exists.
    static void SetUpTestSuite() { window = new RunningTuner(silence()); }
    static void TearDownTestSuite()
    {
        // Clearing the pointer keeps it from dangling if the suite is set up again in the same
        // process, as happens with --gtest_repeat.
        delete window;
        window = nullptr;
    }
    static RunningTuner* window;
};
RunningTuner* TunerForm::window = nullptr;

// QWidget itself has no text(), so the widget is tried as each kind that has one. QAbstractButton
// covers both the radio buttons and the check box.
QString textOf(QWidget* w)
{
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    // Any other kind gives a null string, so a row that expects words from such a widget fails.
    return QString();
}

TEST_P(TunerForm, WidgetIsBuiltAsDesigned)
{
    const WidgetRow row = GetParam();
    QWidget* central = window->tuner.centralWidget();
    ASSERT_EQ(central->objectName(), "centralWidget");
    QWidget* w = window->widget<QWidget>(row.name);
    // The assertion ends the test on a missing widget, since the checks after it dereference the
    // pointer.
    ASSERT_NE(w, nullptr);
    // This is the name of the object's own class and not of a base, so replacing a widget by a
    // Q_OBJECT subclass means changing its row.
    EXPECT_STREQ(w->metaObject()->className(), row.type);
    EXPECT_EQ(w->parentWidget(), central);
    EXPECT_EQ(w->geometry(), row.geometry);
    if (row.text) {
        // The literals hold UTF-8 bytes, as in "Mostrar se&ñal", and are decoded as such before
        // the comparison.
        EXPECT_EQ(textOf(w), QString::fromUtf8(row.text));
    }
    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
    // whenever a parent is not shown, whatever the form asked for.
    EXPECT_EQ(!w->isHidden(), row.shownInitially);
    EXPECT_TRUE(w->isEnabled());

    // Creation order: the row's index among the central widget's children.
    const auto order = central->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // The names are compared as pointers. That works because the parameter is a copy of a table
    // row and keeps the same pointer. For "signalPlot" the result is 3, so the fourth child must
    // bear that name.
    const auto index = std::find_if(std::begin(kCentralWidgets), std::end(kCentralWidgets),
                                    [&](const WidgetRow& r) { return r.name == row.name; }) -
                       std::begin(kCentralWidgets);
    // This guards the indexing below. The central widget may have more children than the table, as
    // long as the listed ones come first.
    ASSERT_GT(order.size(), index);
    EXPECT_EQ(order[int(index)]->objectName(), row.name);
}

INSTANTIATE_TEST_SUITE_P(Widgets, TunerForm, ::testing::ValuesIn(kCentralWidgets));

// Here each test gets a window of its own, so one may run the event loop or change something
// without touching the others.
class TunerWindowTest : public ::testing::Test
{
protected:
    RunningTuner window{silence()};
};

TEST_F(TunerWindowTest, WindowTitleNameAndGeometry)
{
    EXPECT_EQ(window.tuner.objectName(), "Tuner");
    EXPECT_EQ(window.tuner.windowTitle(), "Tuner");
    // geometry() leaves out the window frame, so the position is that of the client area.
    EXPECT_EQ(window.tuner.geometry(), QRect(480, 216, 960, 648));
    EXPECT_TRUE(window.tuner.autoFillBackground());
}

TEST_F(TunerWindowTest, WindowPaletteIsDarkWithLightGreyText)
{
    const QPalette p = window.tuner.palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(p.color(group, QPalette::Window), QColor(40, 40, 40)) << group;
    // The menus open as windows of their own, in the window's colours too.
    for (const char* name : {"menuConfiguracion", "menu_Buffer_Size"})
        EXPECT_EQ(window.widget<QMenu>(name)->palette().color(QPalette::Window), QColor(40, 40, 40))
            << name;
    // The text colour is the same in an active and an inactive window. Only the disabled group is
    // dimmer.
    EXPECT_EQ(p.color(QPalette::Active, QPalette::WindowText), QColor(208, 208, 208));
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::WindowText), QColor(208, 208, 208));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::WindowText), QColor(165, 167, 169));
}

TEST_F(TunerWindowTest, FrequencyDisplayIsGreenOnDark)
{
    // There is no column for the inactive group, because the loop below holds it to the active
    // colour.
    struct Role {
        QPalette::ColorRole role;
        QColor active;
        QColor disabled;
    };
    // Text, for example, must be white in the active and inactive groups and (0, 42, 0) in the
    // disabled one.
    const Role roles[] = {
        {QPalette::WindowText, {0, 255, 0}, {0, 42, 0}},
        {QPalette::Button, {0, 85, 0}, {0, 85, 0}},
        {QPalette::Light, {0, 127, 0}, {0, 127, 0}},
        {QPalette::Midlight, {0, 106, 0}, {0, 106, 0}},
        {QPalette::Dark, {0, 42, 0}, {0, 42, 0}},
        {QPalette::Mid, {0, 56, 0}, {0, 56, 0}},
        {QPalette::Text, {255, 255, 255}, {0, 42, 0}},
        {QPalette::BrightText, {255, 255, 255}, {255, 255, 255}},
        {QPalette::ButtonText, {255, 255, 255}, {0, 42, 0}},
        {QPalette::Base, {0, 0, 0}, {0, 85, 0}},
        {QPalette::Window, {0, 85, 0}, {0, 85, 0}},
        {QPalette::Shadow, {0, 0, 0}, {0, 0, 0}},
        {QPalette::AlternateBase, {0, 42, 0}, {0, 85, 0}},
        {QPalette::ToolTipBase, {255, 255, 220}, {255, 255, 220}},
        {QPalette::ToolTipText, {0, 0, 0}, {0, 0, 0}},
    };
    const QPalette p = window.widget<QLCDNumber>("maxFreqNumberAfinado")->palette();
    for (const Role& r : roles) {
        EXPECT_EQ(p.color(QPalette::Active, r.role), r.active) << "role " << r.role;
        EXPECT_EQ(p.color(QPalette::Inactive, r.role), r.active) << "role " << r.role;
        EXPECT_EQ(p.color(QPalette::Disabled, r.role), r.disabled) << "role " << r.role;
        // A brush with a pattern would report the same colour, so the style is checked as well.
        EXPECT_EQ(p.brush(QPalette::Active, r.role).style(), Qt::SolidPattern);
    }
}

TEST_F(TunerWindowTest, DisplaysStartAsDesigned)
{
    for (const char* name : {"maxFreqNumber", "maxFreqNumberAfinado"}) {
        auto* lcd = window.widget<QLCDNumber>(name);
        EXPECT_EQ(lcd->frameShape(), QFrame::StyledPanel) << name;
        EXPECT_EQ(lcd->segmentStyle(), QLCDNumber::Flat) << name;
        EXPECT_EQ(lcd->value(), 0.0) << name;
    }
    auto* pos = window.widget<QProgressBar>("posCentBar");
    auto* neg = window.widget<QProgressBar>("negCentBar");
    for (QProgressBar* bar : {pos, neg}) {
        // The start value is 24 on a scale of 0 to 100. It can still be seen here because silence
        // brings no reading to replace it.
        EXPECT_EQ(bar->value(), 24);
        EXPECT_FALSE(bar->isTextVisible());
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
    }
    EXPECT_FALSE(pos->invertedAppearance());
    EXPECT_TRUE(neg->invertedAppearance()) << "the flat bar fills from the right";
    EXPECT_FALSE(window.widget<QCheckBox>("checkBox")->isChecked());
    EXPECT_TRUE(window.widget<QRadioButton>("showSignalRadioButton")->isChecked());
    EXPECT_FALSE(window.widget<QRadioButton>("showSpectreRadioButton")->isChecked());
    // Auto-exclusive buttons with the same parent uncheck one another, so checking this one
    // releases the signal button.
    EXPECT_TRUE(window.widget<QRadioButton>("showSpectreRadioButton")->autoExclusive());
    // The lookup by name comes first because QMainWindow::statusBar() creates a bar when there is
    // none.
    EXPECT_NE(window.widget<QStatusBar>("statusBar"), nullptr);
    EXPECT_EQ(window.tuner.statusBar()->objectName(), "statusBar");
}

TEST_F(TunerWindowTest, MenusHoldTheirActionsInOrder)
{
    QMenuBar* bar = window.tuner.menuBar();
    ASSERT_EQ(bar->objectName(), "menuBar");
    auto* configuracion = window.widget<QMenu>("menuConfiguracion");
    auto* bufferSize = window.widget<QMenu>("menu_Buffer_Size");
    EXPECT_EQ(configuracion->parent(), bar);
    EXPECT_EQ(bufferSize->parent(), configuracion);
    EXPECT_EQ(configuracion->title(), "&Configuracion");
    EXPECT_EQ(bufferSize->title(), "&Buffer Size");
    // The menu bar holds exactly one entry, the action that opens the settings menu. The buffer
    // menu is reached through that one.
    ASSERT_EQ(bar->actions(), QList<QAction*>{configuracion->menuAction()});

    // An item that opens a submenu is listed under the name of that submenu, since the name is set
    // on the menu and not on its action.
    auto names = [](QMenu* menu) {
        QStringList list;
        for (QAction* a : menu->actions())
            list << (a->menu() ? a->menu()->objectName() : a->objectName());
        return list;
    };
    // The form's items first; what the window adds comes after them.
    EXPECT_EQ(names(configuracion).mid(0, 3),
              (QStringList{"menu_Buffer_Size", "actionCircular_Buffer_Size", "actionSample_Rate"}));
    // This list is compared whole, so an item added to the buffer menu has to be added here too.
    EXPECT_EQ(names(bufferSize), (QStringList{"action64", "action128", "action256", "action512"}));

    struct ActionRow {
        const char* name;
        const char* text;
        bool checkable;
    };
    // The rows stand in the order in which the actions are created, and their index is used for
    // that check below.
    const ActionRow actions[] = {{"actionCircular_Buffer_Size", "&Circular Buffer Size", false},
                                 {"actionSample_Rate", "&Sample Rate", false},
                                 {"action64", "&64", true},
                                 {"action128", "&128", true},
                                 {"action256", "&256", true},
                                 {"action512", "&512", true}};
    // Direct children only: actions owned by a menu would otherwise be mixed in and shift the
    // indexes.
    const auto owned = window.tuner.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    for (std::size_t i = 0; i < std::size(actions); ++i) {
        auto* a = window.widget<QAction>(actions[i].name);
        ASSERT_NE(a, nullptr) << actions[i].name;
        // The actions belong to the window, and the menus merely list them.
        EXPECT_EQ(a->parent(), &window.tuner);
        EXPECT_EQ(a->text(), actions[i].text);
        EXPECT_EQ(a->isCheckable(), actions[i].checkable) << actions[i].name;
        // value() gives null past the end of the list, so too few actions make a failed check and
        // not a bad access. Index 2, for example, must be action64.
        EXPECT_EQ(owned.value(int(i)), a) << "creation order of " << actions[i].name;
    }
}

TEST_F(TunerWindowTest, SpectralPlotIsConfigured)
{
    auto* plot = window.widget<QCustomPlot>("spectralPlot");
    // graph(1) is dereferenced below, so a wrong count has to stop the test here.
    ASSERT_EQ(plot->graphCount(), 2);
    EXPECT_TRUE(plot->graph(0)->adaptiveSampling());
    EXPECT_EQ(plot->graph(1)->scatterStyle().shape(), QCPScatterStyle::ssDisc);
    EXPECT_EQ(plot->graph(1)->scatterStyle().size(), 10);
    // The second graph draws its points as discs, and with silence as input it has none to draw.
    EXPECT_EQ(plot->graph(1)->dataCount(), 0);
    EXPECT_EQ(plot->xAxis->range(), QCPRange(0, 2048));
    EXPECT_FALSE(plot->xAxis->tickLabels());
    EXPECT_EQ(plot->xAxis->label(), "Frecuencia");
    EXPECT_TRUE(plot->xAxis->grid()->visible());
    EXPECT_EQ(plot->yAxis->range(), QCPRange(0, 500));
    EXPECT_FALSE(plot->yAxis->subTicks());
    EXPECT_FALSE(plot->yAxis->tickLabels());
    EXPECT_EQ(plot->yAxis->label(), "Magnitud");
    // The range equals that of the left axis, 0 to 500, and not the 0 to 2048 of the bottom axis.
    EXPECT_EQ(plot->xAxis2->range(), QCPRange(0, 500)) << "the top axis takes the value range";
    // QCustomPlot hides the top and right axes by default, so this holds only if the window turns
    // them on.
    EXPECT_TRUE(plot->xAxis2->visible());
    EXPECT_FALSE(plot->xAxis2->tickLabels());
    EXPECT_TRUE(plot->yAxis2->visible());
    EXPECT_FALSE(plot->yAxis2->tickLabels());
    EXPECT_FALSE(plot->yAxis2->subTicks());
    EXPECT_EQ(plot->yAxis2->range(), QCPRange(0, 5)) << "the library's default range";
}

TEST_F(TunerWindowTest, SignalPlotIsConfigured)
{
    auto* plot = window.widget<QCustomPlot>("signalPlot");
    ASSERT_EQ(plot->graphCount(), 1);
    EXPECT_TRUE(plot->graph(0)->adaptiveSampling());
    EXPECT_EQ(plot->xAxis->range(), QCPRange(0, 256));
    EXPECT_FALSE(plot->xAxis->grid()->visible());
    EXPECT_FALSE(plot->xAxis->tickLabels());
    EXPECT_EQ(plot->xAxis->label(), "Muestras");
    EXPECT_EQ(plot->yAxis->range(), QCPRange(-1000, 1000));
    EXPECT_TRUE(plot->yAxis->visible());
    EXPECT_EQ(plot->yAxis->label(), "Amplitud");
    // Unlike in the spectrum, the top and right axes here repeat the ranges of the bottom and left
    // ones.
    EXPECT_EQ(plot->xAxis2->range(), QCPRange(0, 256));
    EXPECT_TRUE(plot->xAxis2->visible());
    EXPECT_EQ(plot->yAxis2->range(), QCPRange(-1000, 1000));
    EXPECT_TRUE(plot->yAxis2->visible());
    EXPECT_FALSE(plot->yAxis2->tickLabels());
}

TEST_F(TunerWindowTest, PlotsTakeTheWindowBackground)
{
    for (const char* name : {"spectralPlot", "signalPlot"}) {
        auto* plot = window.widget<QCustomPlot>(name);
        // toPixmap() draws the plot off screen at the given size, so this works although both
        // plots start hidden.
        QPixmap picture = plot->toPixmap(50, 50);
        // Pixel (1, 1) lies in the margin outside the axes, where nothing but the background is
        // painted.
        EXPECT_EQ(picture.toImage().pixelColor(1, 1), QColor(40, 40, 40)) << name;
    }
}

TEST_F(TunerWindowTest, ReadingsHaveNamesForScreenReaders)
{
    struct Row {
        const char* widget;
        const char* name;
    };
    const Row rows[] = {{"noteLabel", "Note"},
                        {"posCentBar", "Cents sharp"},
                        {"negCentBar", "Cents flat"},
                        {"maxFreqNumberAfinado", "Frequency in hertz"}};
    for (const Row& row : rows) {
        QWidget* w = window.widget<QWidget>(row.widget);
        EXPECT_EQ(w->accessibleName(), row.name) << row.widget;
        // Only the presence of a description is checked here, as its words depend on the language
        // and are compared in the language tests.
        EXPECT_FALSE(w->accessibleDescription().isEmpty()) << row.widget;
    }
    EXPECT_EQ(window.widget<QLabel>("noteLabel")->text(), "") << "the visible text stays empty";
}

TEST_F(TunerWindowTest, RefreshesFollowTheBlocksNotTheTimer)
{
    // The file is unpaced, so blocks come as fast as the window takes them:
    // refreshes posted by the capture's notices outrun the 250 ms timer,
    // which alone would give one in 300 ms.
    auto* timer = window.tuner.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    // The spy counts from its construction on, so refreshes made while the window was being built
    // are left out.
    QSignalSpy refreshes(&window.tuner, &Tuner::refreshed);
    // qWait() runs the event loop while it waits. A plain sleep would leave the posted refreshes
    // undelivered and the count at zero.
    QTest::qWait(300);
    // The bound lies far above the single refresh the timer could give and asks for no exact rate,
    // which depends on the machine.
    EXPECT_GT(refreshes.count(), 30);
}

} // namespace
