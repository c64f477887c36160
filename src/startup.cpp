// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "startup.h"

#include "window/tuner.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

// Outside any namespace, as Qt's resource initializer must be.
static void initializeIconResource()
{
    // The resource is compiled into the static library; this reference keeps it linked.
    Q_INIT_RESOURCE(quorvella);
}

void openStandardStreams()
{
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this one, as those below it are open.
        const int nothing = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (nothing >= 0 && nothing != stream) {
            dup2(nothing, stream);
            close(nothing);
        }
    }
}

QRect getWindowRectangle(const QRect& screen)
{
    const int w = screen.width();
    const int h = screen.height();
    // The form's widgets are laid out for its full width; half a narrow screen
    // would cut them off, so the window keeps that width where the screen has it.
    const int width = std::min(std::max(w / 2, Tuner::kWindowWidth), w);
    // The rectangle leaves the screen's origin out, so in its coordinates the
    // screen spans 0 to w; moved left, the window ends at that right edge.
    const int left = std::min(w / 4, w - width);
    return QRect(left, h / 5, width, (3 * h) / 5);
}

std::string getWelcomeBanner(const QRect& screen)
{
    return "Welcome to Quorvella.\nYour screen resolution is " + std::to_string(screen.width()) +
           "x" + std::to_string(screen.height()) + ". Parsing at center of the screen" +
           std::to_string(screen.left()) + "\n";
}

QIcon getApplicationIcon()
{
    initializeIconResource();
    const QString name = QString::fromLatin1(kApplicationId);
    return QIcon::fromTheme(name,
                            QIcon(QStringLiteral(":/icons/") + name + QStringLiteral(".svg")));
}
