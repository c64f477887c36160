// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "window/referencechooser.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

// Builds a submenu of pitches whose choice goes out as a signal, and finds an item again by the
// object name given here when a pitch is set elsewhere.
ReferenceChooser::ReferenceChooser(QMenu* parentMenu, const std::vector<int>& pitches,
                                   double checked, QObject* parent)
    : QObject(parent),
      menu(parentMenu->addMenu(QCoreApplication::translate("Tuner", "&Reference A4")))
{
    menu->setObjectName(QStringLiteral("menuReference"));
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    for (const int pitch : pitches) {
        QAction* action = menu->addAction(QCoreApplication::translate("Tuner", "%1 Hz").arg(pitch));
        action->setObjectName(QStringLiteral("actionReference%1").arg(pitch));
        action->setCheckable(true);
        action->setChecked(pitch == checked);
        group->addAction(action);
        // triggered() does not follow from QAction::setChecked(), so marking an item in code emits
        // no pitchChosen().
        connect(action, &QAction::triggered, this, [this, pitch] { emit pitchChosen(pitch); });
    }
}

void ReferenceChooser::setChecked(double pitch)
{
    // A whole double prints without decimals: 440.0 gives "actionReference440", as the
    // constructor's int did.
    for (QAction* action : menu->actions())
        action->setChecked(action->objectName() == QStringLiteral("actionReference%1").arg(pitch));
}
