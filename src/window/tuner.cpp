// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "window/tuner.h"

#include "analysis/ffthandler.h"
#include "analysis/readinganalyser.h"
#include "capture/micmanager.h"
#include "programsizes.h"
#include "ui_tuner.h"
#include "window/centsbarstyle.h"
#include "window/capturestatusreporter.h"
#include "window/compactreadingwriter.h"
#include "window/debugplotter.h"
#include "window/framefitter.h"
#include "window/largereadingview.h"
#include "window/referencechooser.h"
#include "window/textfitter.h"
#include "window/windowstyle.h"
#include "window/windowzoomer.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QWheelEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// The waveform shows the newest block, or its first samples after "&64".
constexpr int kSignalLength = kBlockFrames;
constexpr int kShortSignalLength = 64;
// Refreshes come as the capture tells of blocks and of changes in its
// state. The timer looks for what nothing can tell: a capture call that does
// not return (given up after 3 s), and the time without sound that follows
// it. Each tick wakes the window, so it ticks slowly.
constexpr int kStatusInterval = 250;

// True when all `count` samples of `samples` equal `value`.
bool holdsOnly(const short* samples, int count, short value)
{
    return std::all_of(samples, samples + count, [value](short s) { return s == value; });
}

// A4: the note table's names repeat from here every twelve semitones.
constexpr double kNoteNamesFrom = 440.0;

// The window's own colours, under the form's pale grey text.
constexpr QRgb kWindowGrey = qRgb(40, 40, 40); // the window, menus and plots
constexpr QRgb kFieldGrey = qRgb(80, 80, 80);  // the bars' grooves, the check box
constexpr QRgb kButtonGrey = qRgb(56, 56, 56);
constexpr QRgb kLineGrey = qRgb(88, 88, 88);        // bevels' light edges, plot grids
constexpr QRgb kHighlightBlue = qRgb(42, 110, 170); // the bars' fill, the chosen menu item

// The form's pale text, (208, 208, 208), reads only on a dark window. Every
// role the window's widgets, menus and status bar draw with is set, so that
// no desktop palette, light or dark, shows through: text at 9.6 : 1 on the
// window (6.1 : 1 when disabled), menu items at 5.4 : 1 where highlighted.
// The check box, the radio buttons and the bars' grooves are a lighter grey
// than the window, so that they stand out from it, their marks in the text's
// colour at 5.2 : 1 on them. `form` keeps its WindowText.
QPalette getDarkPalette(const QPalette& form)
{
    const QColor text = form.color(QPalette::Active, QPalette::WindowText);
    const QColor disabledText = form.color(QPalette::Disabled, QPalette::WindowText);
    QPalette dark = form;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        auto set = [&](QPalette::ColorRole role, const QColor& colour) {
            dark.setBrush(group, role, QBrush(colour));
        };
        set(QPalette::Window, kWindowGrey);
        set(QPalette::Base, kFieldGrey);
        set(QPalette::Button, kButtonGrey);
        set(QPalette::Light, kLineGrey);
        set(QPalette::Midlight, QColor(kButtonGrey).lighter(130));
        set(QPalette::Mid, QColor(kWindowGrey).lighter(120));
        set(QPalette::Dark, QColor(kFieldGrey).darker(120));
        set(QPalette::Shadow, Qt::black);
        set(QPalette::Text, disabled ? disabledText : text);
        set(QPalette::ButtonText, disabled ? disabledText : text);
        set(QPalette::Highlight, kHighlightBlue);
        set(QPalette::HighlightedText, Qt::white);
    }
    return dark;
}

} // namespace

Tuner::Tuner(FFTHandler* fftHandler, MicManager* micManager, QRect geometry, QWidget* parent)
    : QMainWindow(parent), ui(new Ui_Tuner), fftHandler(nullptr), micManager(nullptr),
      bufferSize(kSignalLength)
{
    ui->setupUi(this);
    ui->showSignalRadioButton->hide();
    ui->showSpectreRadioButton->hide();
    analyser = std::make_unique<ReadingAnalyser>(fftHandler, double(kSampleRate));
    // The bars in the same flat look on every desktop style, coloured by
    // how near the note the reading lies.
    auto* barStyle = new CentsBarStyle;
    barStyle->setParent(this);
    ui->posCentBar->setStyle(barStyle);
    ui->negCentBar->setStyle(barStyle);
    windowStyle = new WindowStyle;
    windowStyle->setParent(this);
    ui->checkBox->setStyle(windowStyle);
    ui->showSignalRadioButton->setStyle(windowStyle);
    ui->showSpectreRadioButton->setStyle(windowStyle);
    fitFormTexts();
    // The twelve semitones above A4 give each name once.
    QStringList noteNames;
    for (int semitone = 0; semitone < NoteManager::kNamesPerOctave; ++semitone)
        noteNames << QString::fromStdString(
            analyser->getNoteReading(kNoteNamesFrom * std::pow(2.0, semitone / 12.0)).note);
    readingWriter = std::make_unique<CompactReadingWriter>(
        this, ui->maxFreqNumberAfinado, ui->noteLabel, ui->posCentBar, ui->negCentBar, noteNames);
    initializeReferenceMenu();
    showReference();
    setGeometry(geometry);
    openedSize = geometry.size();
    zoomer = new WindowZoomer(this, [this](double factor) { return getViewSize(view, factor); });
    connect(zoomer, &WindowZoomer::zoomChanged, this, &Tuner::applyZoom);
    for (QWidget* child :
         ui->centralWidget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        zoomer->addFormWidget(child);
        // Ctrl with the wheel zooms over every widget, also those that
        // would take the wheel themselves (the plots).
        child->installEventFilter(this);
    }

    // The large reading, in place of the form while it is shown. It is
    // handed every refresh's reading, so that it holds the last 4 s of them
    // when it comes into sight.
    largeReading = new LargeReadingView(this);
    largeReading->setObjectName(QStringLiteral("largeReadingView"));
    largeReading->hide();
    largeReadingSize = openedSize;
    connect(largeReading, &LargeReadingView::noteDoubleClicked, ui->actionLarge_Reading,
            &QAction::trigger);
    connect(this, &Tuner::refreshed, largeReading,
            [this] { largeReading->showReading(getReading()); });
    // Renamed against another reference, or gone with the capture (which
    // also empties the trace, below): no new point.
    connect(this, &Tuner::readingChanged, largeReading,
            [this] { largeReading->renameReading(getReading()); });
    leaveLargeReading = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    leaveLargeReading->setEnabled(false);
    connect(leaveLargeReading, &QShortcut::activated, ui->actionLarge_Reading, &QAction::trigger);

    const QPalette dark = getDarkPalette(palette());
    setAutoFillBackground(true);
    setPalette(dark);
    // Menus open as windows of their own, which take no palette from ours.
    // Their panel is drawn from Base, which stays as dark as the window there.
    QPalette menus = dark;
    menus.setBrush(QPalette::All, QPalette::Base, dark.window());
    for (QMenu* menu : findChildren<QMenu*>())
        menu->setPalette(menus);

    this->fftHandler = fftHandler;
    this->micManager = micManager;
    captureStatus = new CaptureStatusReporter(micManager, ui->statusBar, this);
    // No block comes to move the large reading's trace on: it goes.
    connect(captureStatus, &CaptureStatusReporter::readingLost, this, [this] {
        largeReading->clearReading();
        dropReading();
    });
    plotter = new DebugPlotter(ui->spectralPlot, ui->signalPlot, this);
    initializeAxis();
    initializeSpectralPlot();
    initializeSignalPlot();
    initializeTimer(kStatusInterval);
}

Tuner::~Tuner()
{
    // No notice may reach the window once it has gone.
    micManager->setBlockNotifier({});
}

void Tuner::initializeAxis()
{
    plotter->initializeKeys(bufferSize);
}

void Tuner::initializeSpectralPlot()
{
    plotter->initializeSpectralPlot(palette());
}

void Tuner::initializeSignalPlot()
{
    plotter->initializeSignalPlot(palette(), bufferSize);
}

void Tuner::initializeTimer(int interval)
{
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &Tuner::reDrawPlot);
    timer->start(interval);
    // Each notice of the capture posts the refreshes of the blocks waiting
    // to this thread's event loop; one is posted at once for the blocks
    // handed over before the window listened, and for the capture's state.
    const auto postRefresh = [this] {
        QMetaObject::invokeMethod(this, &Tuner::refreshWaitingBlocks, Qt::QueuedConnection);
    };
    micManager->setBlockNotifier(postRefresh);
    postRefresh();
}

void Tuner::refreshWaitingBlocks()
{
    // One notice may stand for several blocks, each of which still has its
    // refresh. Bounded: the capture may hand more over meanwhile.
    for (int refreshes = 0; refreshes < MicManager::kHandoverBlocks; ++refreshes) {
        reDrawPlot();
        if (micManager->getWaitingBlocks() == 0)
            break;
    }
}

void Tuner::reDrawPlot()
{
    const bool blockCame = micManager->readBuffer();
    captureStatus->showCaptureStatus();
    // No block, no analysis and no painting; across a break, hold still.
    if (!blockCame || micManager->hasGapInRing())
        return;
    short* ring = micManager->getTotalBuffer();
    short* block = micManager->getBuffer();

    // A ring of one value throughout (silence, an offset alone) has the
    // same spectrum and no tone whatever came before it: once it has been
    // analysed, the same ring again is not.
    const bool constantRing =
        holdsOnly(block, bufferSize, block[0]) && holdsOnly(ring, kTransformLength, block[0]);
    if (!(constantRing && analysedConstantRing && ring[0] == analysedConstant)) {
        const NoteReading next = analyser->getReading(ring, micManager->getWritePosition());
        // No tone: silence, noise, an offset alone.
        if (next.hasTone())
            showReading(next);
        else
            clearReading();
        plotter->setSpectrum(analyser->getMagnitudes());
    }
    analysedConstantRing = constantRing;
    analysedConstant = ring[0];
    plotter->setSignal(block, bufferSize);
    plotter->replotChanged();
    emit refreshed();
}

void Tuner::showReading(const NoteReading& reading)
{
    shownReading = reading;
    readingWriter->showReading(reading);
}

QString Tuner::getLcdText(double value, int digits)
{
    return CompactReadingWriter::getLcdText(value, digits);
}

double Tuner::getFrequency() const
{
    return shownReading.frequency;
}

long Tuner::getReadingWrites() const
{
    return readingWriter->getWrites();
}

void Tuner::fitNoteFont()
{
    // Not before the writer is (a font change during construction).
    if (readingWriter)
        readingWriter->fitNoteFont();
}

void Tuner::fitFormTexts()
{
    if (!windowStyle)
        return; // the buttons' style, and so their text areas, come later
    // Where each draws its text: a label in its whole rectangle, a button
    // beside its indicator.
    const std::pair<QWidget*, QRect> texts[] = {
        {ui->label, ui->label->contentsRect()},
        {ui->checkBox, QRect()},
        {ui->showSignalRadioButton, QRect()},
        {ui->showSpectreRadioButton, QRect()}};
    for (auto [widget, area] : texts) {
        // The window's font where the text fits in it.
        widget->setFont(QFont());
        QString text = ui->label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            area = button->style()->subElementRect(qobject_cast<QRadioButton*>(button)
                                                       ? QStyle::SE_RadioButtonContents
                                                       : QStyle::SE_CheckBoxContents,
                                                   &option, button);
            // The mnemonic's mark is not drawn.
            text = QString(button->text()).remove(QLatin1Char('&'));
        }
        const QFont font = widget->font();
        // Buttons and labels draw their text at the left, centred vertically.
        const TextFitter fitter(area.size(), Qt::AlignLeft | Qt::AlignVCenter);
        if (!fitter.fits(font, text))
            widget->setFont(fitter.getLargestFont(font, {text}, QFontInfo(font).pixelSize()));
    }
}

void Tuner::changeEvent(QEvent* event)
{
    // A desktop font changed, or the zoom's: the fitted fonts follow.
    if (event->type() == QEvent::FontChange) {
        fitNoteFont();
        fitFormTexts();
    }
    QMainWindow::changeEvent(event);
}

void Tuner::clearReading()
{
    shownReading = NoteReading();
    shownReading.reference = analyser->getReference();
    readingWriter->clearReading();
}

void Tuner::dropReading()
{
    const bool hadTone = shownReading.hasTone();
    clearReading();
    if (hadTone)
        emit readingChanged();
}

bool Tuner::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonDblClick && watched == ui->noteLabel) {
        ui->actionLarge_Reading->trigger();
        return true;
    }
    if (type == QEvent::Wheel && zoomer->takeWheel(static_cast<QWheelEvent*>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void Tuner::setShownView(QWidget* next)
{
    if (next == shownView)
        return;
    // The widget shown goes back to being the window's hidden child.
    QWidget* current = takeCentralWidget();
    current->setParent(this);
    current->hide();
    shownView = next;
    QWidget* central = next ? next : ui->centralWidget;
    setCentralWidget(central);
    central->show();
    zoomer->setHeld(next != nullptr);
}

void Tuner::wheelEvent(QWheelEvent* event)
{
    if (!zoomer->takeWheel(event))
        QMainWindow::wheelEvent(event);
}

double Tuner::getZoom() const
{
    return zoomer->getZoom();
}

void Tuner::setZoom(double factor)
{
    zoomer->setZoom(factor);
}

void Tuner::applyZoom(double zoom)
{
    windowStyle->setZoom(zoom);
    fitNoteFont();
    fitFormTexts();
    plotter->applyZoom(zoom, palette(), this->font());
    zoomer->placeWindow();
}

QSize Tuner::getViewSize(View shown, double zoom) const
{
    auto scaled = [zoom](int length) { return int(std::lround(length * zoom)); };
    switch (shown) {
    case View::Opened:
        return QSize(scaled(openedSize.width()), scaled(openedSize.height()));
    case View::Compact:
        return QSize(scaled(kWindowWidth), scaled(kCompactHeight));
    case View::Debug:
        return QSize(scaled(kWindowWidth), scaled(kDebugHeight));
    case View::Plot:
        break;
    }
    // The bars' heights follow the font: as the present zoom's, scaled.
    return QSize(scaled(kWindowWidth),
                 int(std::lround(getPlotViewHeight() * zoom / zoomer->getZoom())));
}

void Tuner::on_showSpectreRadioButton_clicked(bool checked)
{
    if (checked)
        showPlot(true);
}

void Tuner::on_showSignalRadioButton_clicked(bool checked)
{
    if (checked)
        showPlot(false);
}

void Tuner::showPlot(bool spectrum)
{
    view = View::Plot;
    QRect area = geometry();
    area.setHeight(getViewSize(view, zoomer->getZoom()).height());
    // A view larger than the screen at this zoom lowers the zoom instead.
    if (!zoomer->fitView())
        placeOnScreen(area);
    ui->spectralPlot->setVisible(spectrum);
    ui->signalPlot->setVisible(!spectrum);
}

int Tuner::getPlotViewHeight() const
{
    // Below the plots stand the frequency displays; the window used to end
    // above their middle, cutting both and leaving no room for the status bar.
    const int displaysBottom = std::max(ui->maxFreqNumber->geometry().bottom(),
                                        ui->maxFreqNumberAfinado->geometry().bottom()) +
                               1;
    const int margin = ui->spectralPlot->x();
    return menuBar()->sizeHint().height() + displaysBottom + margin +
           statusBar()->sizeHint().height();
}

void Tuner::initializeReferenceMenu()
{
    referenceChooser = new ReferenceChooser(
        ui->menuConfiguracion, {std::begin(kReferencePitches), std::end(kReferencePitches)},
        NoteManager::kDefaultReference, this);
    connect(referenceChooser, &ReferenceChooser::pitchChosen, this,
            [this](int pitch) { setReference(pitch); });
}

void Tuner::setReference(double pitch)
{
    if (pitch == analyser->getReference())
        return;
    analyser->setReference(pitch);
    // The reading shown is named anew at once, not at the next tone.
    referenceChooser->setChecked(pitch);
    if (shownReading.hasTone())
        showReading(analyser->getNoteReading(shownReading.frequency));
    else
        shownReading.reference = pitch;
    showReference();
    emit readingChanged();
}

double Tuner::getReference() const
{
    return analyser->getReference();
}

void Tuner::showReference()
{
    ui->noteLabel->setToolTip(
        tr("A4 = %1 Hz").arg(analyser->getReference()) + QLatin1Char('\n') +
        tr("Ctrl++ or Ctrl with the mouse wheel enlarges the window, Ctrl+- makes it smaller, "
           "Ctrl+0 gives it back its size") +
        QLatin1Char('\n') + tr("Double-click or Ctrl+L: the large reading; F11: full screen"));
}

void Tuner::on_action64_triggered(bool checked)
{
    if (!checked)
        return;
    bufferSize = kShortSignalLength;
    micManager->setBufferSize(kShortSignalLength);
    fftHandler->changeFFTPoints(bufferSize);
}

void Tuner::on_checkBox_clicked(bool checked)
{
    ui->showSignalRadioButton->setVisible(checked);
    ui->showSpectreRadioButton->setVisible(checked);
    ui->spectralPlot->setVisible(checked);
    ui->signalPlot->setVisible(checked);
    ui->maxFreqNumber->setVisible(checked);
    ui->maxFreqNumberAfinado->setVisible(checked);
    // The client position, not x()/y(): those include the frame, and using
    // them would move the window by the frame's size on every click.
    const QPoint corner = geometry().topLeft();
    view = checked ? View::Debug : View::Compact;
    if (!zoomer->fitView())
        placeOnScreen(QRect(corner, getViewSize(view, zoomer->getZoom())));
}

void Tuner::placeOnScreen(const QRect& wanted)
{
    FrameFitter::place(this, wanted);
}

void Tuner::on_actionLarge_Reading_triggered(bool checked)
{
    showLargeReading(checked);
}

void Tuner::on_actionFull_Screen_triggered(bool checked)
{
    const QScopedValueRollback<bool> placing(placingWindow, true);
    if (checked) {
        largeReadingBeforeFullScreen = getShownView() == largeReading;
        geometryBeforeFullScreen = geometry();
        showLargeReading(true, false);
        showFullScreen();
        return;
    }
    leaveFullScreen();
    if (!largeReadingBeforeFullScreen)
        showLargeReading(false);
}

void Tuner::leaveFullScreen()
{
    showNormal();
    // Where it stood, whatever the window system gives back.
    setGeometry(geometryBeforeFullScreen);
    ui->actionFull_Screen->setChecked(false);
}

void Tuner::showLargeReading(bool shown, bool fitWindow)
{
    ui->actionLarge_Reading->setChecked(shown);
    if (shown == (getShownView() == largeReading))
        return;
    const QScopedValueRollback<bool> placing(placingWindow, true);
    leaveLargeReading->setEnabled(shown);
    if (shown) {
        // Taken first: the least size may resize the window.
        const QSize wanted = largeReadingSize;
        // Hidden, the form's widgets paint nothing and take no keys.
        setShownView(largeReading);
        setMinimumSize(kLeastLargeReadingSize);
        if (fitWindow)
            placeOnScreen(QRect(geometry().topLeft(), wanted));
        return;
    }
    if (isFullScreen())
        leaveFullScreen();
    setShownView(nullptr);
    setMinimumSize(0, 0);
    placeOnScreen(QRect(geometry().topLeft(), getViewSize(view, getZoom())));
}

void Tuner::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The user's sizes only: not the least size, nor the way to and from
    // the whole screen.
    if (getShownView() == largeReading && !isFullScreen() && !placingWindow)
        largeReadingSize = size();
}
