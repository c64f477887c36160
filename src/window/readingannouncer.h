// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

class QProgressBar;
class QTimer;
class QWidget;

// Tells screen readers the reading in words, through the accessible
// descriptions of the note label ("A, 12 cents flat", "C#, in tune", "No
// note") and of the frequency display ("82.41 Hz", "No frequency"); each
// change of a description is an event that assistive technology hears (on
// Linux, at-spi's accessible-description change), so a new note is
// announced. The bars carry their own values, whose changes are told with
// the descriptions (holdValueChanges()).
//
// A reading changes up to 31 times a second; it is told at most
// kAnnouncementsPerSecond times a second: a change that comes sooner after
// the last one waits, and only the latest reading is told when the time
// comes. The widgets belong to the caller and must outlive this object
// (a child of theirs, or of their window). User-interface thread only.
class ReadingAnnouncer : public QObject
{
public:
    ReadingAnnouncer(QWidget* note, QWidget* frequency, QObject* parent);

    static constexpr int kAnnouncementsPerSecond = 3;

    // The reading: the note's name ("" for none), its deviation in cents
    // (sharp when above 0) and the frequency as the display shows it.
    void setReading(const QString& note, int cents, const QString& frequency);

    // The texts for a reading, as the descriptions take them.
    static QString getNoteText(const QString& note, int cents);
    static QString getFrequencyText(const QString& frequency);

    // The value changes of `bar`, which a progress bar tells assistive
    // technology on every setValue(), are held back and told with the
    // descriptions instead, its latest value only, at most
    // kAnnouncementsPerSecond times a second. Call setReading() after the
    // bars are written. The bar must outlive this object. This installs,
    // once for the process, an update handler (QAccessible) that passes on
    // every other event as it comes.
    void holdValueChanges(QProgressBar* bar);

private:
    void announce();

    QWidget* note;
    QWidget* frequency;
    QTimer* wait;
    QElapsedTimer sinceLast;
    QString noteText;
    QString frequencyText;
    // Each held bar with the value last told of it.
    QVector<QPair<QProgressBar*, int>> heldBars;
};
