// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "openfailurereporter.h"

#include "console.h"
#include "startup.h"
#include "translationloader.h"

#include <QApplication>
#include <QMessageBox>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {
// The start of the capture's line when it cannot open the device.
const char kOpenErrorStart[] = "Capture open error: ";

// Lets the static onConsoleText() reach the instance, since the listener is a plain function
// without an object; null while no reporter exists.
OpenFailureReporter* activeReporter = nullptr;

// Loops because write() may take only part of the text: if 10 of 25 bytes go out, the next pass
// starts at byte 10. A signal repeats the try, while another error or a zero result drops the rest
// silently.
void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += std::size_t(written);
    }
}

std::string readFromStart(int fd)
{
    std::string text;
    char piece[4096];
    ssize_t got;
    off_t at = 0;
    // pread() keeps its own offset, so reading begins at byte 0 although the writes through
    // standard error left the shared file position at the end.
    while ((got = pread(fd, piece, sizeof piece, at)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) {
            text.append(piece, std::size_t(got));
            at += got;
        }
    }
    return text;
}
} // namespace

OpenFailureReporter::OpenFailureReporter(int& argc, char** argv) : argc(argc), argv(argv)
{
    activeReporter = this;
    // Text still buffered from before goes to the real standard error, not into the memory file.
    std::fflush(stderr);
    keptError = memfd_create("quorvella-stderr", MFD_CLOEXEC);
    // dup() is skipped when there is no memory file, so savedError < 0 covers both failures in the
    // next test.
    savedError = keptError < 0 ? -1 : dup(STDERR_FILENO);
    if (savedError < 0 || dup2(keptError, STDERR_FILENO) < 0) {
        // Standard error stays as it is; the advice goes without ALSA's words.
        if (keptError >= 0)
            close(keptError);
        if (savedError >= 0)
            close(savedError);
        keptError = savedError = -1;
    }
    setConsoleListener(&OpenFailureReporter::onConsoleText);
}

OpenFailureReporter::~OpenFailureReporter()
{
    // The listener goes first, so no console text can reach a reporter that is being torn down.
    setConsoleListener(nullptr);
    restoreStandardError();
    activeReporter = nullptr;
}

std::string OpenFailureReporter::restoreStandardError()
{
    // Makes a second call harmless: after showFailure() has restored the stream, the destructor
    // finds -1 here and writes nothing twice.
    if (keptError < 0)
        return std::string();
    // Flushed while descriptor 2 still leads to the memory file, so the last buffered words are
    // part of what is kept.
    std::fflush(stderr);
    dup2(savedError, STDERR_FILENO);
    close(savedError);
    const std::string kept = readFromStart(keptError);
    close(keptError);
    keptError = savedError = -1;
    writeAll(STDERR_FILENO, kept);
    return kept;
}

void OpenFailureReporter::onConsoleText(const std::string& text)
{
    if (!activeReporter || text.rfind(kOpenErrorStart, 0) != 0)
        return;
    // sizeof counts the terminating null, so 21 - 1 skips the 20 characters of the prefix.
    std::string reason = text.substr(sizeof kOpenErrorStart - 1);
    while (!reason.empty() && reason.back() == '\n')
        reason.pop_back();
    activeReporter->showFailure(reason);
}

void OpenFailureReporter::showFailure(const std::string& reason)
{
    setConsoleListener(nullptr);
    // Restored before the application object exists, so that messages Qt prints do not mix with
    // ALSA's.
    const std::string alsaMessages = restoreStandardError();
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
    QApplication::setWindowIcon(getApplicationIcon());
    const QString language = getTranslationLanguage(QLocale::system());
    installTranslations(language, getTranslationsDirectory());
    QMessageBox* box =
        createFailureBox(reason, alsaMessages,
                         language == QLatin1String("es") ? CaptureAdviceTable::Language::Spanish
                                                         : CaptureAdviceTable::Language::English);
    box->exec();
    // Deleted by hand because a widget must not outlive `app`, which is destroyed on return.
    delete box;
}

QMessageBox* OpenFailureReporter::createFailureBox(const std::string& reason,
                                                   const std::string& alsaMessages,
                                                   CaptureAdviceTable::Language language)
{
    const CaptureAdvice advice =
        CaptureAdviceTable::getBuiltIn().getAdvice(reason, alsaMessages, language);
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Quorvella"),
                                tr("Quorvella could not open a capture device, so it cannot "
                                   "listen."),
                                QMessageBox::Close);
    box->setObjectName(QStringLiteral("openFailureBox"));
    box->setInformativeText(
        tr("ALSA's reason: %1").arg(QString::fromStdString(reason)) + QStringLiteral("\n\n") +
        tr("What it means: %1").arg(QString::fromStdString(advice.meaning)) +
        QStringLiteral("\n\n") + tr("What to do: %1").arg(QString::fromStdString(advice.todo)));
    if (!alsaMessages.empty())
        box->setDetailedText(QString::fromStdString(alsaMessages));
    return box;
}
