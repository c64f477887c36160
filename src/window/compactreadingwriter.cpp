// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "window/compactreadingwriter.h"

#include "window/centsbarstyle.h"
#include "window/readingannouncer.h"
#include "window/textfitter.h"

#include <QLCDNumber>
#include <QLabel>
#include <QProgressBar>

CompactReadingWriter::CompactReadingWriter(QWidget* window, QLCDNumber* lcd, QLabel* note,
                                           QProgressBar* sharpBar, QProgressBar* flatBar,
                                           const QStringList& noteNames)
    : window(window), lcd(lcd), note(note), sharpBar(sharpBar), flatBar(flatBar),
      noteNames(noteNames), announcer(new ReadingAnnouncer(note, lcd, window))
{
    announcer->holdValueChanges(sharpBar);
    announcer->holdValueChanges(flatBar);
    fitNoteFont();
}

void CompactReadingWriter::showReading(const NoteReading& reading)
{
    Reading next;
    next.frequency = reading.frequency;
    next.digits = getLcdText(reading.frequency, lcd->digitCount());
    next.note = reading.note;
    next.sharp = reading.cents > 0 ? reading.cents : 0;
    next.flat = reading.cents > 0 ? 0 : -reading.cents;
    next.tuning = reading.tuning;
    writeReading(next);
}

void CompactReadingWriter::clearReading()
{
    Reading none;
    none.digits = getLcdText(0, lcd->digitCount());
    // An empty note has no colour; the label keeps the last one.
    none.tuning = shown.tuning;
    writeReading(none);
}

void CompactReadingWriter::writeReading(const Reading& next)
{
    // Each widget is written only when what it shows changes: a steady
    // note, or silence, writes nothing, and paints nothing. The frequency
    // of a steady tone moves in its last digits from block to block; the
    // LCD is written as its digits change (Tuner::getFrequency() has it whole).
    if (next.digits != shown.digits) {
        lcd->display(next.frequency);
        ++writes;
    }
    if (next.note != shown.note) {
        note->setText(QString::fromStdString(next.note));
        ++writes;
    }
    if (!next.note.empty() && next.tuning != shown.tuning) {
        showTuning(next.tuning);
        ++writes;
    }
    // The sharp bar first when sharp, the flat one first otherwise.
    QProgressBar* first = next.sharp > 0 ? sharpBar : flatBar;
    QProgressBar* second = first == sharpBar ? flatBar : sharpBar;
    for (QProgressBar* bar : {first, second}) {
        const int value = bar == sharpBar ? next.sharp : next.flat;
        if (value != bar->value()) {
            bar->setValue(value);
            ++writes;
        }
    }
    if (next.note != shown.note || next.sharp != shown.sharp || next.flat != shown.flat ||
        next.digits != shown.digits)
        announcer->setReading(QString::fromStdString(next.note), next.sharp - next.flat,
                              next.digits);
    shown = next;
}

QString CompactReadingWriter::getLcdText(double value, int digits)
{
    QString text;
    for (int precision = digits; precision >= 0; --precision) {
        text = QString::asprintf("%*.*g", digits, precision, value);
        if (text.size() <= digits)
            break;
    }
    return text;
}

void CompactReadingWriter::fitNoteFont()
{
    QFont font = window->font();
    font.setBold(true);
    const TextFitter fitter(note->contentsRect().size(), note->alignment());
    // No ink is taller than the rectangle: twice its height bounds the search.
    note->setFont(fitter.getLargestFont(font, noteNames, 2 * note->contentsRect().height()));
}

void CompactReadingWriter::showTuning(Tuning tuning)
{
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText,
                     getTuningTextColour(tuning, window->palette().color(QPalette::WindowText)));
    note->setPalette(palette);
}
