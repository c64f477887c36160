// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include "captureadvice.h"

#include <QCoreApplication>

#include <string>

class QMessageBox;

// A capture open error shown where the tuner was started from the desktop
// (startplace.h), where the "Capture open error: " line on standard output
// reaches no one. The capture opens before the application object exists,
// and on failure writes that line to the console and ends the process with
// status 1; the reporter stands in the way of that line:
//
//   - from construction on, standard error is kept in memory, so that ALSA's
//     own words about the failure can pick the advice, as scripts/run reads
//     them; when the reporter ends, or a failure is told, what was kept is
//     passed on to the real standard error and it writes there again;
//   - a console text that begins "Capture open error: " (console.h's
//     listener) builds an application object, shows a dialog with ALSA's
//     reason, what it means and what to do (CaptureAdviceTable, in the
//     window's language), ALSA's words as details, and returns once it is
//     closed; the capture then ends the process with status 1.
//
// At most one reporter at a time; construct it and destroy it on the
// window's thread, around the capture's construction, while no other thread
// writes to the console.
class OpenFailureReporter
{
    Q_DECLARE_TR_FUNCTIONS(OpenFailureReporter)

public:
    // `argc` and `argv` are main's, for the dialog's application object;
    // both must outlive the reporter.
    OpenFailureReporter(int& argc, char** argv);
    ~OpenFailureReporter();

    OpenFailureReporter(const OpenFailureReporter&) = delete;
    OpenFailureReporter& operator=(const OpenFailureReporter&) = delete;

    // The dialog for `reason` (the text after "Capture open error: ") and
    // `alsaMessages` (what ALSA printed on standard error): its own texts
    // through the installed translation, the advice in `language`. The
    // caller owns it; the application object must exist.
    static QMessageBox* createFailureBox(const std::string& reason, const std::string& alsaMessages,
                                         CaptureAdviceTable::Language language);

private:
    static void onConsoleText(const std::string& text);
    // Standard error back where it was, with what was kept written there.
    // Returns what was kept.
    std::string restoreStandardError();
    void showFailure(const std::string& reason);

    int& argc;
    char** argv;
    int keptError = -1;  // the memory file standard error writes to, or -1
    int savedError = -1; // the real standard error
};
