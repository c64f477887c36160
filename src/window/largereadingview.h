// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

#pragma once

#include "analysis/notereading.h"
#include "programsizes.h"
#include "window/centsbarstyle.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>

class QLabel;
class ReadingAnnouncer;

// The reading drawn to fill the widget, to be read from a music stand
// away: from the top, the note with its octave ("A2"), the deviation as a
// signed whole number of cents ("−15 ¢"), a centre-zero meter from -50 to
// +50 cents with the in-tune band (±kInTuneCents) and a marker at the
// deviation, a trace of the deviation over the last kTraceSeconds (newest
// at the top, just under the meter, on the meter's scale), and, smaller,
// the frequency ("109.05 Hz") and the reference ("A4 = 440 Hz").
//
// A view over readings: it knows no capture and no analysis. Each
// showReading() is one refresh and adds one point to the trace; a reading
// without a tone shows no note, no number, no marker and no frequency, and
// leaves a gap in the trace. clearReading() empties the trace too, for a
// capture that brings no blocks (nothing then moves the trace on).
//
// Layout follows the widget's size alone (getLayout()): the note's letter
// stands kNoteHeightShare of the height tall where the width has room for
// the widest note with its octave at that size (a widget about 1.25 times
// as wide as it is tall, or wider), and as tall as the width allows where
// not, a third of the width; every other part keeps a share of the height,
// and no text is ever cut, whichever note, number or frequency it shows.
//
// Colours follow the tuning (getTuning()) as in the compact view: green in
// tune, amber close, the text colour off, each text at 4.5 : 1 or more on
// the window's colour (palette Window), the marker ringed by the meter's
// dark groove, against which each of its colours stands at 3 : 1 or more.
//
// Each part is an accessible object of its own (a child label that draws
// nothing, at the part's rectangle), with a name and a description; the
// note's ("A2, 15 cents flat", "No note") and the frequency's ("109.05
// Hz") change with the reading, told through ReadingAnnouncer (at most
// three a second) and only while the view is shown, so that a hidden view
// says nothing.
//
// Repaints cover only what changed: a steady note on a full trace of it
// repaints nothing, and the trace's repaint only the columns its line
// covered and covers. The frequency's digits and the trace follow about
// ten times a second (kSlowPaintRefreshes), the note, the number and the
// marker every refresh; where the tone comes or goes, everything at once.
//
// User-interface thread only.
class LargeReadingView : public QWidget
{
    Q_OBJECT

public:
    explicit LargeReadingView(QWidget* parent = nullptr);

    // The trace's length: one point a refresh, a block of sound.
    static constexpr int kTraceSeconds = 4;
    static constexpr int kTracePoints = int(kTraceSeconds * kSampleRate / kBlockFrames);
    // The meter's and the trace's scale, -kScaleCents to +kScaleCents.
    static constexpr int kScaleCents = 50;
    // The note letter's height where the width allows, as a share of the
    // widget's height.
    static constexpr double kNoteHeightShare = 0.42;
    // The frequency's digits and the trace, which change on nearly every
    // refresh of a held note, are drawn on every third refresh (about ten
    // times a second), the rest of the reading at once: each refresh that
    // draws costs the program and the X server as much as the analysis.
    static constexpr int kSlowPaintRefreshes = 3;

    // One refresh: the reading shown at once, and one point of the trace.
    void showReading(const NoteReading& reading);
    // The reading shown named anew (against another reference), at once,
    // and the trace's newest point with it: no point is added.
    void renameReading(const NoteReading& reading);
    // No reading and no trace; the reference stays.
    void clearReading();

    // The parts' rectangles in the widget, and the fonts of its texts.
    struct Layout {
        QRect note;      // the note with its octave
        QRect cents;     // the deviation as a number
        QRect meter;     // the meter's groove, -50 .. +50 cents across it
        QRect trace;     // the trace, the same scale across it
        QRect frequency; // the frequency, left
        QRect reference; // the reference, right
        QRect scaleLeft; // "−50" left of the meter
        QRect scaleRight;
        // The meter's row: the scale, the groove and the room for the
        // marker at either end.
        QRect meterRow;
        QFont noteFont;
        QFont octaveFont;
        QFont centsFont;
        QFont smallFont; // the frequency, the reference, the meter's scale
        // From the baseline of the note and its octave, the number's, and
        // the small texts' to the tops of their rectangles.
        int noteBaseline = 0;
        int centsBaseline = 0;
        int smallBaseline = 0;
    };
    const Layout& getLayout() const;
    // The layout for a widget of `size` in `font`'s family.
    static Layout generateLayout(const QSize& size, const QFont& font);

    // The texts the view draws.
    static QString getNoteText(const NoteReading& reading);  // "A2"; "" without a tone
    static QString getCentsText(int cents);                  // "−15 ¢", "+3 ¢", "0 ¢"
    static QString getFrequencyText(double frequency);       // "109.05 Hz"; "" for 0
    static QString getReferenceText(double reference);       // "A4 = 440 Hz"
    // The colour of the note, the number, the marker and the trace in
    // `tuning`, on a window whose text is `text`: the compact view's
    // (getTuningTextColour).
    static QColor getPartColour(Tuning tuning, const QColor& text);

    // The trace, oldest first: the cents of each point, or kNoTone.
    static constexpr int kNoTone = 1000;
    const std::array<int, kTracePoints>& getTrace() const { return trace; }

    // The meter's in-tune band and the groove it lies in.
    static constexpr QRgb kBandColour = qRgb(52, 84, 52);

signals:
    // A double-click on the note.
    void noteDoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Lays the parts out again for the present size and font, where they
    // were laid out for another (a hidden widget learns of its size only
    // as it is shown or drawn).
    void relayout() const;
    void relayoutIfResized() const;
    // The marker's rectangle for `cents`, ring included.
    QRect getMarkerRect(int cents) const;
    // The x of `cents` on the meter's and the trace's scale.
    double getScaleX(double cents) const;
    // The trace's line width, and the rectangle its line covers.
    int getTraceLine() const;
    QRect getTraceInk() const;
    void announce();
    // Shows `reading`, as a new point of the trace or in place of the newest.
    void writeReading(const NoteReading& reading, bool newPoint);

    void paintNote(QPainter& painter);
    void paintCents(QPainter& painter);
    void paintMeter(QPainter& painter);
    void paintTrace(QPainter& painter);
    void paintSmallTexts(QPainter& painter);

    mutable Layout layout;
    mutable QSize laidOut;
    mutable QFont laidOutFont;
    NoteReading shown;
    std::array<int, kTracePoints> trace;
    // Where the trace's line may stand on screen.
    QRect shownTraceInk;
    // Changes of the frequency's digits and of the trace not yet drawn, and
    // the refreshes since they last were.
    bool frequencyPending = false;
    bool tracePending = false;
    int refreshesSinceSlowPaint = 0;

    // The parts as screen readers see them.
    QLabel* noteAccessible;
    QLabel* centsAccessible;
    QLabel* meterAccessible;
    QLabel* traceAccessible;
    QLabel* frequencyAccessible;
    QLabel* referenceAccessible;
    ReadingAnnouncer* announcer;
};
