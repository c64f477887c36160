// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The real program when the capture cannot open, started as the desktop
// starts it (no terminal, standard output going nowhere a reader keeps) and
// as a terminal, a pipe or a script does; and the language of the dialog
// and of the window from the system's locale.

#include "startplace.h"
#include "support/capturefile.h"

#include <QFile>
#include <QLibraryInfo>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

enum class Output { Socket, DevNull, Pipe, File };

struct Start {
    Output out = Output::Socket;
    bool terminalIn = false;
    // Environment on top of a clean locale (LANG, LC_* and LANGUAGE unset).
    std::map<std::string, std::string> environment;
    bool display = true; // QT_QPA_PLATFORM=offscreen; else no display is named
    // GIO_LAUNCHED_DESKTOP_FILE_PID: unset, the program's own id, or another.
    enum class Entry { None, This, Other } entry = Entry::None;
};

struct Ended {
    std::string out; // empty for /dev/null
    std::string err;
    bool exited = false;
    int status = -1;
};

std::string readAll(int fd)
{
    std::string text;
    char piece[4096];
    ssize_t got;
    while ((got = read(fd, piece, sizeof piece)) > 0)
        text.append(piece, std::size_t(got));
    return text;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the built program with the text probe preloaded; its output is
// small enough for a socket's or a pipe's buffer, read once it has ended.
Ended runProgram(const Start& start)
{
    char errName[] = "/tmp/quorvella-err-XXXXXX";
    char outName[] = "/tmp/quorvella-out-XXXXXX";
    const int errFile = mkstemp(errName);
    const int outFile = mkstemp(outName);
    int ends[2] = {-1, -1};
    if (start.out == Output::Socket) {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    } else if (start.out == Output::Pipe) {
        EXPECT_EQ(pipe(ends), 0);
    }
    int terminal = -1;
    std::string terminalName;
    if (start.terminalIn) {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(terminal);
        unlockpt(terminal);
        terminalName = ptsname(terminal);
    }

    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int in = start.terminalIn ? open(terminalName.c_str(), O_RDWR | O_NOCTTY)
                                        : open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        switch (start.out) {
        case Output::Socket:
            dup2(ends[0], STDOUT_FILENO);
            break;
        case Output::Pipe:
            dup2(ends[1], STDOUT_FILENO);
            break;
        case Output::DevNull:
            dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
            break;
        case Output::File:
            dup2(outFile, STDOUT_FILENO);
            break;
        }
        dup2(errFile, STDERR_FILENO);
        for (const char* name :
             {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "DISPLAY", "WAYLAND_DISPLAY",
              "QT_QPA_PLATFORM", "GIO_LAUNCHED_DESKTOP_FILE_PID"})
            unsetenv(name);
        if (start.display)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (start.entry != Start::Entry::None)
            setenv("GIO_LAUNCHED_DESKTOP_FILE_PID",
                   std::to_string(start.entry == Start::Entry::This ? getpid() : getppid()).c_str(),
                   1);
        setenv("LD_PRELOAD", QUORVELLA_TEXT_PROBE_LIBRARY, 1);
        for (const auto& [name, value] : start.environment)
            setenv(name.c_str(), value.c_str(), 1);
        execl(QUORVELLA_BINARY, QUORVELLA_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent keeps only the reading end.
    if (start.out == Output::Socket)
        close(ends[0]);
    if (start.out == Output::Pipe)
        close(ends[1]);
    if (terminal >= 0)
        close(terminal);

    Ended ended;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not end";
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended.exited = WIFEXITED(status);
    ended.status = ended.exited ? WEXITSTATUS(status) : -1;
    if (start.out == Output::Socket) {
        shutdown(ends[1], SHUT_WR);
        ended.out = readAll(ends[1]);
        close(ends[1]);
    } else if (start.out == Output::Pipe) {
        ended.out = readAll(ends[0]);
        close(ends[0]);
    } else if (start.out == Output::File) {
        ended.out = slurp(outName);
    }
    ended.err = slurp(errName);
    close(errFile);
    close(outFile);
    unlink(errName);
    unlink(outName);
    return ended;
}

// The probe's line for a message box, or "" when none was shown.
std::string getBoxLine(const std::string& err)
{
    const auto at = err.find("textprobe box ");
    return at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
}

const char kNoDefaultLine[] = "Capture open error: No such file or directory\n";

struct PlaceCase {
    const char* name;
    Start start;
    bool dialog;
};

void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartPlace : public ::testing::TestWithParam<PlaceCase>
{
};

TEST_P(StartPlace, ShowsTheFailureInADialogOnlyFromTheDesktop)
{
    const PlaceCase c = GetParam();
    // A configuration without "default": ALSA names it as unknown.
    CaptureFile none = CaptureFile::withoutDefault();
    const Ended ended = runProgram(c.start);
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 1);
    // The line comes as always, read or not.
    if (c.start.out != Output::DevNull) {
        EXPECT_EQ(ended.out, kNoDefaultLine);
    }
    const std::string box = getBoxLine(ended.err);
    if (!c.dialog) {
        EXPECT_EQ(box, "") << "a dialog from " << c.name;
        return;
    }
    EXPECT_NE(box.find("title=Quorvella | text=Quorvella could not open a capture device"),
              std::string::npos)
        << box;
    EXPECT_NE(box.find("ALSA's reason: No such file or directory"), std::string::npos) << box;
    EXPECT_NE(
        box.find(
            "What it means: ALSA's configuration names a PCM that it does not define, default:"),
        std::string::npos)
        << box;
    EXPECT_NE(box.find("What to do: Correct default to a PCM that 'arecord -L' lists"),
              std::string::npos)
        << box;
    EXPECT_NE(box.find("details=ALSA lib "), std::string::npos) << box;
    EXPECT_NE(box.find("buttons=Close"), std::string::npos) << box;
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartPlace,
    ::testing::Values(
        // A desktop's launcher: the journal's socket, or /dev/null.
        PlaceCase{"socket", {Output::Socket, false, {}, true}, true},
        PlaceCase{"devnull", {Output::DevNull, false, {}, true}, true},
        // A script that reads the line, or keeps it in a log.
        PlaceCase{"pipe", {Output::Pipe, false, {}, true}, false},
        PlaceCase{"file", {Output::File, false, {}, true}, false},
        // A terminal on standard input.
        PlaceCase{"terminal", {Output::Socket, true, {}, true}, false},
        // A session that logs its programs' output, launching the entry
        // through GLib; a program started by one so launched.
        PlaceCase{"entry", {Output::File, false, {}, true, Start::Entry::This}, true},
        PlaceCase{"entrychild", {Output::File, false, {}, true, Start::Entry::Other}, false},
        // No display named: no dialog could be shown.
        PlaceCase{"nodisplay", {Output::Socket, false, {}, false}, false}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST(OpenFailure, AConfigurationALSACannotParseGetsItsOwnAdviceAndItsWordsPassOn)
{
    CaptureFile none = CaptureFile::withoutDefault();
    const std::string garbage = none.getDirectory() + "/garbage.conf";
    std::ofstream(garbage) << "pcm.!default { type\n";
    const Ended ended = runProgram({Output::Socket, false, {{"ALSA_CONFIG_PATH", garbage}}, true});
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.out, "Capture open error: Invalid argument\n");
    const std::string box = getBoxLine(ended.err);
    EXPECT_NE(box.find("What it means: ALSA cannot read its configuration"), std::string::npos)
        << box;
    EXPECT_NE(box.find("details=ALSA lib "), std::string::npos) << box;
    EXPECT_NE(box.find("may be old or corrupted"), std::string::npos) << box;
    // Standard error had ALSA's words while they were kept for the dialog.
    EXPECT_EQ(ended.err.rfind("ALSA lib ", 0), 0u) << ended.err;
    EXPECT_NE(ended.err.find(garbage + " may be old or corrupted"), std::string::npos);
}

bool hasQtTranslation(const char* language)
{
    return QFile::exists(QLibraryInfo::location(QLibraryInfo::TranslationsPath) +
                         QStringLiteral("/qtbase_") + QLatin1String(language) +
                         QStringLiteral(".qm"));
}

struct LanguageCase {
    const char* name;
    std::map<std::string, std::string> locale;
    const char* boxText;
    const char* boxAdvice;
    // Qt's own button is in this language where Qt has it; nullptr: as written.
    const char* qtLanguage;
    const char* button;
    const char* window;
};

void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.name;
}

class Language : public ::testing::TestWithParam<LanguageCase>
{
};

TEST_P(Language, TheDialogSpeaksTheLocalesLanguage)
{
    const LanguageCase c = GetParam();
    CaptureFile none = CaptureFile::withoutDefault();
    const Ended ended = runProgram({Output::Socket, false, c.locale, true});
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.out, kNoDefaultLine) << "the console's line is never translated";
    const std::string box = getBoxLine(ended.err);
    EXPECT_NE(box.find(c.boxText), std::string::npos) << box;
    EXPECT_NE(box.find(c.boxAdvice), std::string::npos) << box;
    if (!c.qtLanguage || hasQtTranslation(c.qtLanguage)) {
        EXPECT_NE(box.find(std::string("buttons=") + c.button), std::string::npos) << box;
    }
}

TEST_P(Language, TheWindowSpeaksTheLocalesLanguage)
{
    const LanguageCase c = GetParam();
    CaptureFile tone(CaptureFile::sineSamples(8000, 440.0, 8000));
    auto environment = c.locale;
    environment["QUORVELLA_TEXT_PROBE_WINDOW"] = "1";
    const Ended ended = runProgram({Output::Socket, false, environment, true});
    EXPECT_EQ(ended.status, 0);
    EXPECT_NE(ended.err.find(std::string("textprobe window ") + c.window + "\n"), std::string::npos)
        << ended.err;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, Language,
    ::testing::Values(
        LanguageCase{
            "spanish",
            {{"LANG", "es_ES.UTF-8"}},
            "text=Quorvella no pudo abrir un dispositivo de captura",
            "Qué significa: La configuración de ALSA nombra un PCM que no define, default:",
            "es",
            "Cerrar",
            "title=Afinador | menus=&Configuración"},
        // LC_ALL wins over LANG, and a Spanish of elsewhere is Spanish too.
        LanguageCase{"spanishall",
                     {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "es_MX.UTF-8"}},
                     "text=Quorvella no pudo abrir un dispositivo de captura",
                     "Qué hacer: Corrija default por un PCM que muestre 'arecord -L'",
                     "es",
                     "Cerrar",
                     "title=Afinador | menus=&Configuración"},
        LanguageCase{
            "english",
            {{"LANG", "en_US.UTF-8"}},
            "text=Quorvella could not open a capture device",
            "What it means: ALSA's configuration names a PCM that it does not define, default:",
            "en",
            "Close",
            "title=Tuner | menus=&Settings"},
        // The texts as written: the C locale even with a LANGUAGE list, and
        // a language with no translation.
        LanguageCase{
            "c",
            {{"LANG", "C"}, {"LANGUAGE", "es"}},
            "text=Quorvella could not open a capture device",
            "What it means: ALSA's configuration names a PCM that it does not define, default:",
            nullptr,
            "Close",
            "title=Tuner | menus=&Configuracion"},
        LanguageCase{
            "french",
            {{"LANG", "fr_FR.UTF-8"}},
            "text=Quorvella could not open a capture device",
            "What it means: ALSA's configuration names a PCM that it does not define, default:",
            nullptr,
            "Close",
            "title=Tuner | menus=&Configuracion"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) {
        return std::string(info.param.name);
    });

struct RuleCase {
    StreamKind in, out, err;
    bool display;
    bool launchedFromEntry;
    bool desktop;
};

TEST(StartPlace, TheDesktopIsNoTerminalNoReaderAndADisplay)
{
    using K = StreamKind;
    const RuleCase cases[] = {
        // A launcher: /dev/null or nothing in, the journal's socket or /dev/null out.
        {K::Other, K::Other, K::Other, true, false, true},
        {K::Closed, K::Closed, K::Closed, true, false, true},
        {K::Other, K::Other, K::File, true, false, true},
        {K::Other, K::Other, K::Pipe, true, false, true},
        // A terminal on any of the three, launched from an entry or not.
        {K::Terminal, K::Other, K::Other, true, false, false},
        {K::Other, K::Terminal, K::Other, true, false, false},
        {K::Other, K::Other, K::Terminal, true, false, false},
        {K::Terminal, K::Other, K::Other, true, true, false},
        // Standard output kept by a script or a log...
        {K::Other, K::Pipe, K::Other, true, false, false},
        {K::Other, K::File, K::Other, true, false, false},
        // ... unless GLib launched the entry: a session's log of its programs.
        {K::Other, K::File, K::File, true, true, true},
        {K::Other, K::Pipe, K::Other, true, true, true},
        // Nowhere to show a dialog.
        {K::Other, K::Other, K::Other, false, false, false},
        {K::Other, K::Other, K::Other, false, true, false},
    };
    for (const RuleCase& c : cases)
        EXPECT_EQ(isDesktopStart(c.in, c.out, c.err, c.display, c.launchedFromEntry), c.desktop)
            << int(c.in) << " " << int(c.out) << " " << int(c.err) << " " << c.display << " "
            << c.launchedFromEntry;
}

TEST(StartPlace, TellsEachKindOfStream)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int null = open("/dev/null", O_WRONLY);
    char fileName[] = "/tmp/quorvella-kind-XXXXXX";
    const int file = mkstemp(fileName);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(terminal);
    unlockpt(terminal);
    const int terminalEnd = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    EXPECT_EQ(getStreamKind(ends[0]), StreamKind::Pipe);
    EXPECT_EQ(getStreamKind(null), StreamKind::Other);
    EXPECT_EQ(getStreamKind(file), StreamKind::File);
    EXPECT_EQ(getStreamKind(sockets[0]), StreamKind::Other);
    EXPECT_EQ(getStreamKind(terminalEnd), StreamKind::Terminal);
    for (int fd : {ends[0], ends[1], null, file, sockets[0], sockets[1], terminal, terminalEnd})
        close(fd);
    unlink(fileName);
    EXPECT_EQ(getStreamKind(file), StreamKind::Closed);
}

} // namespace
