// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// Preloaded into the real program by the start-up tests: prints the texts of
// each message box the program shows and closes it, and with
// QUORVELLA_TEXT_PROBE_WINDOW set prints the main window's title and menus
// and closes the window, on standard error (with QUORVELLA_TEXT_PROBE_SHOT
// naming a PNG file, a picture of the message box goes there first):
//   textprobe box title=... | text=... | informative=... | details=... | buttons=...
//   textprobe window title=... | menus=...
// Line breaks inside a text are written as " / ".

#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kLookEveryMs = 20;

QString flat(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String(" / "));
}

void printLine(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

void printBox(QMessageBox* box)
{
    QStringList buttons;
    for (QAbstractButton* button : box->buttons())
        buttons << button->text();
    printLine(QStringLiteral("textprobe box title=") + box->windowTitle() +
              QStringLiteral(" | text=") + flat(box->text()) + QStringLiteral(" | informative=") +
              flat(box->informativeText()) + QStringLiteral(" | details=") +
              flat(box->detailedText()) + QStringLiteral(" | buttons=") +
              buttons.join(QLatin1Char(',')));
}

void printWindow(QWidget* window)
{
    QStringList menus;
    if (auto* bar = window->findChild<QMenuBar*>())
        for (QAction* action : bar->actions())
            menus << action->text();
    printLine(QStringLiteral("textprobe window title=") + window->windowTitle() +
              QStringLiteral(" | menus=") + menus.join(QLatin1Char(',')));
}

void look()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            printBox(box);
            if (const char* shot = std::getenv("QUORVELLA_TEXT_PROBE_SHOT"))
                box->grab().save(QString::fromLocal8Bit(shot));
            box->reject();
        } else if (w->objectName() == QLatin1String("Tuner") &&
                   std::getenv("QUORVELLA_TEXT_PROBE_WINDOW")) {
            printWindow(w);
            w->close();
        }
    }
}

void startTextProbe()
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, &look);
    timer->start(kLookEveryMs);
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(startTextProbe)
