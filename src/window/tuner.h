// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "analysis/notereading.h"

#include <QMainWindow>
#include <QRect>

#include <memory>

class CaptureStatusReporter;
class CompactReadingWriter;
class DebugPlotter;
class FFTHandler;
class LargeReadingView;
class MicManager;
class QShortcut;
class QTimer;
class QWheelEvent;
class ReadingAnalyser;
class ReferenceChooser;
class WindowStyle;
class WindowZoomer;
class Ui_Tuner;

// The application's only window: the note name, the two cents bars, the
// frequency LCD and, behind "Debug", the spectrum and waveform plots.
//
// Each refresh hands the ring to the reading analyser (ReadingAnalyser);
// the LCD, the note and the bars all show the one reading it returns, and
// the spectrum plot its magnitudes.
//
// reDrawPlot() takes the next block the capture thread has handed over,
// without waiting for one, refreshes the displays from it and emits
// refreshed(). It runs for each waiting block when the capture posts a
// notice (of blocks, or of a change in its state), and on a 250 ms timer
// that looks for a capture call that does not return; a run that finds no
// block does nothing more. So refreshes follow the capture, one per block
// (31.25 a second at 256 frames and 8000 Hz), the window wakes no more
// often than that, and the event loop is never held by the capture. A ring
// that holds one value throughout (digital silence) is analysed once, not
// again on every block, and once it does the capture tells of its blocks a
// few at a time, so the window wakes for them less often. After a break in the sound (an
// overrun, a suspend, a time without sound) the displays hold still until
// the ring again holds only sound from after the break, about half a second.
//
// The status bar tells what the capture is doing (CaptureStatusReporter):
// "Waiting for the capture device" while its first open has not answered,
// "No sound from the capture device" after about a second without a block,
// "Capture error: " and ALSA's text (also printed once on standard output)
// while the device is lost; the reading is cleared in both cases, and the
// message goes once sound comes again. The capture reopens a lost device by
// itself.
//
// Changing the view resizes the window where it stands, moved up (and in)
// only as far as keeps its frame inside the screen's free area, and cut to
// that area's size where the view is larger even at zoom 1.
//
// The window, its menus and its plots are dark grey with pale text whatever
// palette the desktop sets, so that the form's pale grey text reads on them.
//
// The note is drawn bold, in the largest size at which every note name fits
// the form's rectangle for it. The bars' fill and the note take the colour
// of the reading's tuning (CentsBarStyle): green within 5 cents, amber
// within 15, red beyond (the note then keeps the pale text). The check box
// and the radio buttons have outlines and a focus frame that stand out
// from the window (WindowStyle); the texts in fixed rectangles (the label,
// the buttons) shrink only where a wide desktop font would cut them.
//
// The LCD, the note and the bars are written by CompactReadingWriter, each
// only when what it shows changes; screen readers hear the reading through
// the ReadingAnnouncer it makes.
//
// Both plots receive their series on every refresh, but only a plot in
// sight is replotted (DebugPlotter): one that is shown and not wholly
// covered by the other, and only when its series changed (not on silence).
//
// "Large reading" (Ctrl+L, or a double-click on the note) shows the reading
// alone, filling the client area between the menu bar and the status bar
// (LargeReadingView), in a window of its own size: the size the program
// opened the window at, at first, then the last one the user gave it there,
// 320 x 200 at least; Esc, Ctrl+L or the action again give back the view it
// came from, at that view's size. "Full screen" (F11) shows the large reading
// on the whole screen from any view, and gives back what was shown before.
// The zoom keys and the wheel do nothing in the large reading, which fits
// its window whatever its size.
//
// Ownership: fftHandler and micManager belong to the caller and must outlive
// the window. The form lives until the process ends; the reading analyser
// (with the note table), the zoomer, the plotter, the widgets and the timer
// die with the window. Everything runs on the user-interface thread.
class Tuner : public QMainWindow
{
    Q_OBJECT
    // For tools that know the window only by its meta-object.
    Q_PROPERTY(double frequency READ getFrequency)
    Q_PROPERTY(double zoom READ getZoom WRITE setZoom)

public:
    Tuner(FFTHandler* fftHandler, MicManager* micManager, QRect geometry,
          QWidget* parent = nullptr);
    ~Tuner() override;

    void initializeAxis();
    void initializeSpectralPlot();
    void initializeSignalPlot();
    void initializeTimer(int interval);

    // Window heights of the views, in pixels; the width is kWindowWidth.
    static constexpr int kWindowWidth = 683;
    static constexpr int kDebugHeight = 514;
    static constexpr int kCompactHeight = 114;
    // The height a radio button gives the window: the menu bar, the form
    // down to the bottom of the frequency displays and a margin as wide as
    // the form's left one, and the status bar, each at its present size.
    int getPlotViewHeight() const;

    // The frequency of the reading in Hz, unrounded; 0 when there is none.
    double getFrequency() const;
    // The reading the window shows, for views of their own: the latest
    // refresh's, none (no tone) while the capture waits, is lost or without
    // sound, and none before the first refresh. Read it on refreshed().
    const NoteReading& getReading() const { return shownReading; }
    // The text a QLCDNumber of `digits` digits shows for `value`: printf's
    // %g in a field of `digits` characters, with as many significant digits
    // as fit in it. A longer text is one the LCD cannot show (it then keeps
    // what it showed); the frequencies, 0 or 25 to 4000 Hz, all fit.
    static QString getLcdText(double value, int digits);

    // Zoom (WindowZoomer): the whole window, every widget's rectangle and
    // font, the plots' texts and the sizes the views give the window, scaled
    // by one factor from WindowZoomer::kSteps, 1 (the form as designed) to
    // 4. Ctrl++ (or Ctrl+=) and Ctrl with the mouse wheel turned away go a
    // step up, Ctrl+- and the wheel turned back a step down, Ctrl+0 back to
    // 1. Only a zoom at which the window fits the screen's free area, frame
    // and all, is taken (1 always): a step up past the largest that fits
    // does nothing, and a view that would not fit at the present zoom
    // lowers it to the largest that fits. A zoom keeps the window where it
    // was before a zoom moved it to fit, as far as it fits there. It starts
    // at 1: nothing is kept between runs.
    double getZoom() const;
    // `factor` (clamped to the steps' range), or the largest step under it
    // at which the window fits.
    void setZoom(double factor);

    // A view of its own in place of the form (a large reading, say): `view`
    // fills the client area between the menu bar and the status bar, and
    // the form is hidden; nullptr shows the form again. The window takes
    // `view` as its child and keeps it when the form comes back; its own
    // size and place stay as they are. While a view is shown the zoom's
    // keys and wheel do nothing, the refreshes go on as ever (the form's
    // widgets written while hidden) and emit refreshed().
    void setShownView(QWidget* view);
    // The view shown in place of the form, nullptr for the form.
    QWidget* getShownView() const { return shownView; }

    // The pitch of A4 the note table is tuned to, in Hz: one of
    // kReferencePitches, chosen in the menu "Reference A4" (its actions
    // "415 Hz" .. "446 Hz", exclusive, in menuReference at the end of the
    // Configuracion menu). It starts at 440: nothing is kept between runs.
    // A change names the reading shown anew at once (the note, the cents,
    // the bars and the colours; the LCD keeps the frequency), tells it in
    // the note's tooltip ("A4 = 442 Hz") and emits readingChanged().
    double getReference() const;
    void setReference(double pitch); // one of kReferencePitches
    static constexpr int kReferencePitches[] = {415, 430, 432, 435, 438, 440,
                                                441, 442, 443, 444, 445, 446};

    // The smallest window the large reading takes.
    static constexpr QSize kLeastLargeReadingSize{320, 200};

    // How many times a refresh has written a reading widget (the LCD, the
    // note's text or colour, a bar) since the window was built.
    long getReadingWrites() const;

signals:
    // A refresh showed a new block: getReading() holds its reading.
    void refreshed();
    // The reading changed outside a refresh: named anew against another
    // reference, or gone as the capture waits, is lost or brings no sound.
    // With refreshed(), every change of getReading() is told.
    void readingChanged();

protected:
    // A double-click on the note. Takes Ctrl with the wheel over the form's
    // widgets, before any of them (a plot) keeps it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Ctrl with the wheel over the rest of the window (menu and status bar).
    void wheelEvent(QWheelEvent* event) override;
    // The fitted fonts follow a change of the window's font.
    void changeEvent(QEvent* event) override;
    // The large reading's window size follows the user's.
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void reDrawPlot();
    // reDrawPlot() for each block waiting, at least once: what a notice of
    // the capture runs.
    void refreshWaitingBlocks();
    void on_showSpectreRadioButton_clicked(bool checked);
    void on_showSignalRadioButton_clicked(bool checked);
    void on_action64_triggered(bool checked);
    void on_checkBox_clicked(bool checked);
    void on_actionLarge_Reading_triggered(bool checked);
    void on_actionFull_Screen_triggered(bool checked);

private:
    // The views, each with its own window size at zoom 1.
    enum class View { Opened, Compact, Debug, Plot };
    // The window size of `view` at `zoom`.
    QSize getViewSize(View view, double zoom) const;
    // After the zoomer scaled the fonts and the form: the styles, the
    // fitted texts and the plots follow `zoom`, and the window is placed.
    void applyZoom(double zoom);
    void showPlot(bool spectrum);
    // Applies the client geometry `wanted`, or the nearest one whose frame
    // lies inside the free area of the window's screen (FrameFitter).
    void placeOnScreen(const QRect& wanted);
    // The LCD, the note and the bars for a reading with a tone.
    void showReading(const NoteReading& reading);
    // No reading: the note empty, both bars and the LCD at 0.
    void clearReading();
    // The note in the largest bold type in which every note name fits the
    // note label's rectangle.
    void fitNoteFont();
    // The texts of the label, the check box and the radio buttons in the
    // window's font where they fit their rectangles, in the largest smaller
    // size that does where not (a wide desktop font).
    void fitFormTexts();
    // The menu "Reference A4" (ReferenceChooser), its pitch checked.
    void initializeReferenceMenu();
    // The note's tooltip: the reference and the zoom's keys.
    void showReference();
    // No reading, as the capture waits, is lost or brings no sound: told
    // by readingChanged() when one was shown.
    void dropReading();
    // Shows the large reading in place of the form, or the form again at
    // its view's size. `fitWindow`: the window takes the large reading's
    // size (not on the way to the whole screen).
    void showLargeReading(bool shown, bool fitWindow = true);
    // The window as it was before "Full screen".
    void leaveFullScreen();

    Ui_Tuner* ui;
    FFTHandler* fftHandler;
    MicManager* micManager;
    int bufferSize;
    std::unique_ptr<ReadingAnalyser> analyser;
    NoteReading shownReading;
    QTimer* timer = nullptr;
    DebugPlotter* plotter = nullptr;
    WindowStyle* windowStyle = nullptr;
    std::unique_ptr<CompactReadingWriter> readingWriter;

    WindowZoomer* zoomer = nullptr;
    View view = View::Opened;
    // The window's size as the program opened it, at zoom 1.
    QSize openedSize;
    QWidget* shownView = nullptr;

    LargeReadingView* largeReading = nullptr;
    // The large reading's window size, the last the user gave it.
    QSize largeReadingSize;
    // Whether the large reading was shown before "Full screen".
    bool largeReadingBeforeFullScreen = false;
    QRect geometryBeforeFullScreen;
    // The window is being placed for the large reading or the whole screen.
    bool placingWindow = false;
    // Esc, while the large reading is shown.
    QShortcut* leaveLargeReading = nullptr;

    CaptureStatusReporter* captureStatus = nullptr;
    ReferenceChooser* referenceChooser = nullptr;
    // The last refresh analysed a ring that held analysedConstant throughout.
    bool analysedConstantRing = false;
    short analysedConstant = 0;
};
