// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "window/readingannouncer.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QProgressBar>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {
// Rounded up, so that no second holds one more.
constexpr int kLeastGapMs = (1000 + ReadingAnnouncer::kAnnouncementsPerSecond - 1) /
                            ReadingAnnouncer::kAnnouncementsPerSecond;

// The bars whose value changes wait for the announcer, of every window.
QSet<QObject*>& getHeldObjects()
{
    static QSet<QObject*> held;
    return held;
}
// The handler that was installed before ours (none: the platform's own path).
QAccessible::UpdateHandler previousHandler = nullptr;
// An announcer is telling a held bar's value now: let it through.
bool telling = false;

void holdOrPass(QAccessibleEvent* event);

void pass(QAccessibleEvent* event)
{
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    // Without a handler an event goes the platform's way, which Qt keeps
    // to itself: ours stands aside for the event's second pass.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&holdOrPass);
}

// A held bar's value change is dropped (its announcer tells the value
// later); every other event passes as it comes.
void holdOrPass(QAccessibleEvent* event)
{
    if (!telling && event->type() == QAccessible::ValueChanged &&
        getHeldObjects().contains(event->object()))
        return;
    pass(event);
}
} // namespace

// Both widgets are used without a null check, here and in announce(), so they must be valid as
// long as readings arrive.
ReadingAnnouncer::ReadingAnnouncer(QWidget* note, QWidget* frequency, QObject* parent)
    : QObject(parent), note(note), frequency(frequency), wait(new QTimer(this))
{
    wait->setSingleShot(true);
    connect(wait, &QTimer::timeout, this, &ReadingAnnouncer::announce);
    // The starting texts are those of an empty reading and bypass announce(), so sinceLast stays
    // invalid and the first change is told at once.
    noteText = getNoteText(QString(), 0);
    frequencyText = getFrequencyText(QString());
    note->setAccessibleDescription(noteText);
    frequency->setAccessibleDescription(frequencyText);
}

QString ReadingAnnouncer::getNoteText(const QString& name, int cents)
{
    if (name.isEmpty())
        return QCoreApplication::translate("Tuner", "No note");
    if (cents == 0)
        return QCoreApplication::translate("Tuner", "%1, in tune").arg(name);
    // translate() puts the count in for %n, and arg() then fills in the name. The count is negated
    // for flat notes, so "A" at -7 reads "A, 7 cents flat".
    return (cents > 0 ? QCoreApplication::translate("Tuner", "%1, %n cents sharp", "", cents)
                      : QCoreApplication::translate("Tuner", "%1, %n cents flat", "", -cents))
        .arg(name);
}

QString ReadingAnnouncer::getFrequencyText(const QString& shown)
{
    const QString digits = shown.trimmed();
    if (digits.isEmpty() || digits == QLatin1String("0"))
        return QCoreApplication::translate("Tuner", "No frequency");
    return QCoreApplication::translate("Tuner", "%1 Hz").arg(digits);
}

void ReadingAnnouncer::setReading(const QString& name, int cents, const QString& shown)
{
    const QString nextNote = getNoteText(name, cents);
    const QString nextFrequency = getFrequencyText(shown);
    // Compared with the latest reading, which may still be waiting to be told.
    if (nextNote == noteText && nextFrequency == frequencyText)
        return;
    noteText = nextNote;
    frequencyText = nextFrequency;
    if (wait->isActive())
        return; // told when the wait ends, as it then stands
    // Waits just for what is left of the gap: were it 500 ms, a change 200 ms after the last
    // announcement would wait 300 ms.
    if (sinceLast.isValid() && sinceLast.elapsed() < kLeastGapMs)
        wait->start(int(kLeastGapMs - sinceLast.elapsed()));
    else
        announce();
}

void ReadingAnnouncer::holdValueChanges(QProgressBar* bar)
{
    static const bool installed = [] {
        previousHandler = QAccessible::installUpdateHandler(&holdOrPass);
        return true;
    }();
    (void)installed;
    getHeldObjects().insert(bar);
    connect(bar, &QObject::destroyed, [bar] { getHeldObjects().remove(bar); });
    heldBars.append({bar, bar->value()});
}

void ReadingAnnouncer::announce()
{
    sinceLast.start();
    for (auto& [bar, told] : heldBars) {
        if (bar->value() == told)
            continue;
        told = bar->value();
        QAccessibleValueChangeEvent change(bar, told);
        telling = true;
        QAccessible::updateAccessibility(&change);
        telling = false;
    }
    // Each setter tells only of a real change.
    if (frequency->accessibleDescription() != frequencyText)
        frequency->setAccessibleDescription(frequencyText);
    if (note->accessibleDescription() != noteText)
        note->setAccessibleDescription(noteText);
}
