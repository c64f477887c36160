// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "analysis/notereading.h"

#include <QString>
#include <QStringList>

#include <string>

class QLabel;
class QLCDNumber;
class QProgressBar;
class QWidget;
class ReadingAnnouncer;

// Writes a reading into the form's compact widgets: the frequency LCD, the
// note, its colour and the two cents bars (sharp and flat, 0 to 50), and
// tells it to screen readers (ReadingAnnouncer, which it makes a child of
// `window` and which holds back the bars' value changes).
//
// Each widget is written only when what it shows changes, so that an
// unchanged reading (a steady note, silence) writes and repaints nothing.
// The note takes the colour of its tuning (CentsBarStyle's green in tune,
// amber close) and the window's text colour off; an empty note keeps the
// last colour. The note is drawn bold, in the largest size at which every
// one of the note names fits the label's rectangle.
//
// Until the first reading the widgets are as the form leaves them: the
// LCD's text not yet known, the note empty in the window's text colour,
// both bars at 24.
//
// The widgets belong to the form of `window` and must outlive the writer.
// User-interface thread only.
class CompactReadingWriter
{
public:
    // `noteNames`: every name the note label may show.
    CompactReadingWriter(QWidget* window, QLCDNumber* lcd, QLabel* note, QProgressBar* sharpBar,
                         QProgressBar* flatBar, const QStringList& noteNames);

    // The LCD, the note and the bars for a reading with a tone.
    void showReading(const NoteReading& reading);
    // No reading: the note empty, both bars and the LCD at 0.
    void clearReading();
    // The note in the largest bold type of the window's font in which every
    // note name fits the note label's rectangle.
    void fitNoteFont();

    // How many times a widget (the LCD, the note's text or colour, a bar)
    // has been written.
    long getWrites() const { return writes; }

    // The text a QLCDNumber of `digits` digits shows for `value`: printf's
    // %g in a field of `digits` characters, with as many significant digits
    // as fit in it. A longer text is one the LCD cannot show (it then keeps
    // what it showed); the frequencies, 0 or 25 to 4000 Hz, all fit.
    static QString getLcdText(double value, int digits);

private:
    // What the widgets show: the frequency in Hz (0: none) and the LCD's
    // text for it, the note's name, the bars' values and the tuning.
    struct Reading {
        double frequency = 0;
        QString digits;
        std::string note;
        int sharp = 0;
        int flat = 0;
        Tuning tuning{};
    };
    // Writes each widget whose part of `next` differs from what it shows,
    // and only those.
    void writeReading(const Reading& next);
    // The note in the colour of its tuning.
    void showTuning(Tuning tuning);

    QWidget* window;
    QLCDNumber* lcd;
    QLabel* note;
    QProgressBar* sharpBar;
    QProgressBar* flatBar;
    QStringList noteNames;
    ReadingAnnouncer* announcer;
    Reading shown{0, QString(), std::string(), 24, 24, Tuning::Off};
    long writes = 0;
};
