// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <QObject>

#include <vector>

class QMenu;

// The menu "Reference A4" ("menuReference"), added last to `parentMenu`
// so that the items already there keep their places: one exclusive,
// checkable action for each of `pitches` (whole Hz, "415 Hz" named
// "actionReference415"), `checked` checked at first. Choosing one emits
// pitchChosen(); a pitch set from elsewhere is checked by setChecked().
//
// The texts are the window's, translated in its context ("Tuner"). The
// menu and its actions belong to `parentMenu`. User-interface thread only.
class ReferenceChooser : public QObject
{
    Q_OBJECT

public:
    ReferenceChooser(QMenu* parentMenu, const std::vector<int>& pitches, double checked,
                     QObject* parent);

    // Checks the action of `pitch`, one of the pitches.
    void setChecked(double pitch);

signals:
    // The user chose `pitch`, in Hz.
    void pitchChosen(int pitch);

private:
    QMenu* menu;
};
