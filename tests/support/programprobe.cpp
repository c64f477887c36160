// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// Preloaded into the real program by the process tests, never shipped.
// It schedules capture faults, reports what the window shows, and closes
// the window the way a user would, all driven by environment variables:
//   QUORVELLA_FAULTS            faults, as capturefaults::scheduleFromText
//   QUORVELLA_CLOSE_AFTER_READS let this many reads deliver, then close the window once
//                               it has shown what they brought
//   QUORVELLA_CLOSE_AFTER_MS    close the window this long after the event loop starts
//   QUORVELLA_PROBE_MEMORY_EVERY  print resident memory every this many reads
//   QUORVELLA_PROBE_VIEW        "spectrum" or "signal": check "Debug" and choose that
//                               plot before the first refresh; "compact": check "Debug"
//                               and uncheck it again, leaving the one-row window;
//                               "debug": check "Debug" and leave it so; "large": the
//                               large reading (its action, as Ctrl+L); "fullscreen": full
//                               screen (its action, as F11)
//   QUORVELLA_PROBE_SCREENSHOT  save a PNG of the window to this path just before the
//                               window is closed
//   QUORVELLA_PROBE_ZOOM        set the window's zoom to this factor once the view is chosen
//   QUORVELLA_PROBE_SIZE        WxH: resize the window to this client size once the view is
//                               chosen
//   QUORVELLA_PROBE_GEOMETRY    with the screenshot, print "probe geometry NAME=X,Y,W,H" for
//                               the note and the bars (in the window's pixels), for the
//                               large reading's parts while it is shown (largeNote,
//                               largeCents, largeMeter, largeTrace) and for the frame and
//                               the screen
//   QUORVELLA_PROBE_TIMING      print the wall clock when the first refresh is done, and
//                               at exit the refreshes, CPU and wall time after it and the
//                               peak resident memory
//   QUORVELLA_PROBE             print the readings on standard error after every
//                               refresh that showed a block (the window's refreshed()
//                               signal): the displays, the first value of the
//                               waveform graph, and the reads made so far;
//                               "probe status=TEXT" whenever the status bar changes,
//                               then "probe status-reading lcd=F note=N" for what the
//                               displays show as it does;
//                               and once, before the first, the desktop entry the
//                               application names and whether the window has an icon
//   QUORVELLA_PROBE_CLOSE_FILE  close the window once this file exists (looked for
//                               every 50 ms), for tests that end the run when they
//                               have seen enough
//   QUORVELLA_PROBE_GAPS        run a 5 ms timer and print "probe gap ms=G wall=W"
//                               for every gap between its turns of at least this
//                               many ms, W the wall clock at the gap's end; at exit
//                               "probe longest-gap ms=G": how long the event loop
//                               was kept from its timers at worst
// At exit it prints "probe main-thread-alsa-calls=M" (libasound calls made on
// the window's thread) and "probe reads=N" on standard error.
#include "capturefaults.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLCDNumber>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <qcustomplot.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long numberFromEnvironment(const char* name)
{
    const char* text = std::getenv(name);
    return text ? std::atol(text) : -1;
}

QWidget* findTuner()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Tuner"))
            return w;
    return nullptr;
}

void printReading(QWidget* tuner)
{
    const long read = capturefaults::getReadCalls();
    auto* note = tuner->findChild<QLabel*>("noteLabel");
    auto* pos = tuner->findChild<QProgressBar*>("posCentBar");
    auto* neg = tuner->findChild<QProgressBar*>("negCentBar");
    auto* wave = tuner->findChild<QCustomPlot*>("signalPlot")->graph(0);
    const double first = wave->dataCount() > 0 ? wave->data()->at(0)->value : 0.0;
    // The frequency the LCD shows, unrounded.
    const double frequency = tuner->property("frequency").toDouble();
    std::fprintf(stderr, "probe read=%ld lcd=%.6f note=%s pos=%d neg=%d wave=%.0f\n", read,
                 frequency, note->text().toUtf8().constData(), pos->value(), neg->value(),
                 first);
}

void printIdentity(QWidget* tuner)
{
    const QIcon icon = tuner->windowIcon();
    std::fprintf(stderr, "probe identity desktop=%s icon=%s\n",
                 QGuiApplication::desktopFileName().toUtf8().constData(),
                 icon.isNull() || icon.pixmap(32, 32).isNull() ? "none" : "drawn");
}

// VmRSS and VmHWM of this process, in KiB.
void printMemory(long read)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return;
    long rss = -1, hwm = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        std::sscanf(line, "VmRSS: %ld", &rss);
        std::sscanf(line, "VmHWM: %ld", &hwm);
    }
    std::fclose(status);
    std::fprintf(stderr, "probe memory read=%ld rss_kb=%ld hwm_kb=%ld\n", read, rss, hwm);
}

double clockSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Timing {
    long refreshes = 0;
    double firstCpu = 0;
    double firstWall = 0;
};
Timing timing;

void countRefresh()
{
    if (++timing.refreshes == 1) {
        timing.firstCpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        timing.firstWall = clockSeconds(CLOCK_REALTIME);
        std::fprintf(stderr, "probe first-refresh wall=%.6f\n", timing.firstWall);
    }
}

void chooseView(QWidget* tuner, const char* view)
{
    const char* action = std::strcmp(view, "large") == 0        ? "actionLarge_Reading"
                         : std::strcmp(view, "fullscreen") == 0 ? "actionFull_Screen"
                                                                : nullptr;
    if (action) {
        tuner->findChild<QAction*>(QString::fromLatin1(action))->trigger();
        return;
    }
    if (std::strcmp(view, "compact") == 0 || std::strcmp(view, "debug") == 0) {
        tuner->findChild<QCheckBox*>("checkBox")->click();
        if (std::strcmp(view, "compact") == 0)
            tuner->findChild<QCheckBox*>("checkBox")->click();
        return;
    }
    const char* radio = std::strcmp(view, "spectrum") == 0 ? "showSpectreRadioButton"
                        : std::strcmp(view, "signal") == 0 ? "showSignalRadioButton"
                                                           : nullptr;
    if (!radio)
        return;
    tuner->findChild<QCheckBox*>("checkBox")->click();
    tuner->findChild<QRadioButton*>(radio)->click();
}

void saveScreenshot()
{
    const char* path = std::getenv("QUORVELLA_PROBE_SCREENSHOT");
    QWidget* tuner = findTuner();
    if (!path || !tuner)
        return;
    // From the screen, as the user sees the window.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(tuner->winId());
    if (!shot.save(QString::fromLocal8Bit(path), "PNG"))
        std::fprintf(stderr, "probe could not save %s\n", path);
    if (!std::getenv("QUORVELLA_PROBE_GEOMETRY"))
        return;
    auto print = [](const char* name, const QRect& r) {
        std::fprintf(stderr, "probe geometry %s=%d,%d,%d,%d\n", name, r.x(), r.y(), r.width(),
                     r.height());
    };
    for (const char* name : {"noteLabel", "negCentBar", "posCentBar", "largeNote", "largeCents",
                             "largeMeter", "largeTrace"}) {
        auto* w = tuner->findChild<QWidget*>(QString::fromLatin1(name));
        if (w && w->isVisible())
            print(name, QRect(w->mapTo(tuner, QPoint(0, 0)), w->size()));
    }
    print("frame", tuner->frameGeometry());
    print("screen", QGuiApplication::primaryScreen()->geometry());
}

void closeWindows()
{
    // Queued: the refresh under way and its painting finish first.
    QMetaObject::invokeMethod(
        qApp,
        [] {
            saveScreenshot();
            QApplication::closeAllWindows();
        },
        Qt::QueuedConnection);
}

void printStatus(QWidget* tuner, const QString& text)
{
    std::fprintf(stderr, "probe status=%s\n", text.toUtf8().constData());
    auto* note = tuner->findChild<QLabel*>("noteLabel");
    std::fprintf(stderr, "probe status-reading lcd=%.6f note=%s\n",
                 tuner->property("frequency").toDouble(), note->text().toUtf8().constData());
}

// Turns of the event loop, seen through a short timer: a gap far above the
// period means something held the loop (a blocking read, a slow repaint).
constexpr int kGapTimerMs = 5;
struct Gaps {
    double thresholdMs = -1;
    double lastTurn = 0;
    double longestMs = 0;
};
Gaps gaps;

void onGapTimer()
{
    const double now = clockSeconds(CLOCK_MONOTONIC);
    if (gaps.lastTurn > 0) {
        const double gapMs = (now - gaps.lastTurn) * 1000;
        gaps.longestMs = std::max(gaps.longestMs, gapMs);
        if (gapMs >= gaps.thresholdMs)
            std::fprintf(stderr, "probe gap ms=%.1f wall=%.6f\n", gapMs,
                         clockSeconds(CLOCK_REALTIME));
    }
    gaps.lastTurn = now;
}

void watchCloseFile(const char* path)
{
    auto* poll = new QTimer(qApp);
    const QString file = QString::fromLocal8Bit(path);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, file] {
        if (QFileInfo::exists(file)) {
            poll->stop();
            closeWindows();
        }
    });
    poll->start(50);
}

// Runs a function for a signal of an object this library knows only by name.
class Relay : public QObject
{
    Q_OBJECT

public:
    Relay(QObject* parent, void (*action)(QWidget*), QWidget* tuner)
        : QObject(parent), action(action), tuner(tuner)
    {}

public slots:
    void run() { action(tuner); }

private:
    void (*action)(QWidget*);
    QWidget* tuner;
};

void connectToRefreshes(QWidget* tuner, void (*action)(QWidget*))
{
    QObject::connect(tuner, SIGNAL(refreshed()), new Relay(tuner, action, tuner), SLOT(run()));
}

// Reads that find nothing after the last one a test asked for, and the time
// the window has to show the blocks still handed over: ten blocks' worth of
// its 10 ms ticks, with room for a slow machine.
constexpr long kEndlessStall = 1000000;
constexpr int kDrainMs = 300;

struct Probe {
    long closeAfterReads = numberFromEnvironment("QUORVELLA_CLOSE_AFTER_READS");
    long closeAfterMs = numberFromEnvironment("QUORVELLA_CLOSE_AFTER_MS");
    bool printing = std::getenv("QUORVELLA_PROBE") != nullptr;
    bool timed = std::getenv("QUORVELLA_PROBE_TIMING") != nullptr;
    const char* view = std::getenv("QUORVELLA_PROBE_VIEW");
    long memoryEvery = numberFromEnvironment("QUORVELLA_PROBE_MEMORY_EVERY");
    const char* closeFile = std::getenv("QUORVELLA_PROBE_CLOSE_FILE");
    long gapThresholdMs = numberFromEnvironment("QUORVELLA_PROBE_GAPS");

    Probe()
    {
        capturefaults::scheduleFromText(std::getenv("QUORVELLA_FAULTS"));
        capturefaults::setReadHook(&Probe::onRead);
    }
    ~Probe()
    {
        if (timed) {
            std::fprintf(stderr, "probe timing refreshes=%ld cpu=%.6f wall=%.6f\n",
                         timing.refreshes - 1,
                         clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - timing.firstCpu,
                         clockSeconds(CLOCK_REALTIME) - timing.firstWall);
            printMemory(capturefaults::getReadCalls());
        }
        if (gapThresholdMs >= 0)
            std::fprintf(stderr, "probe longest-gap ms=%.1f\n", gaps.longestMs);
        std::fprintf(stderr, "probe main-thread-alsa-calls=%ld\n",
                     capturefaults::getMainThreadCalls());
        std::fprintf(stderr, "probe reads=%ld\n", capturefaults::getReadCalls());
    }

    static void onRead(long read);
    static void onStart();
};

Probe probe;

void Probe::onRead(long read)
{
    // On the capture thread, which may read before the application exists.
    if (probe.memoryEvery > 0 && read % probe.memoryEvery == 0)
        printMemory(read);
    if (read + 1 == probe.closeAfterReads && qApp) {
        // The window takes the blocks read so far a tick at a time: no more
        // come, and the window closes once it has shown them all.
        capturefaults::schedule(read + 1, capturefaults::Fault::Stall, kEndlessStall);
        QMetaObject::invokeMethod(
            qApp, [] { QTimer::singleShot(kDrainMs, qApp, &closeWindows); }, Qt::QueuedConnection);
    }
}

// The first turn of the event loop: the window exists and is shown.
void Probe::onStart()
{
    QWidget* tuner = findTuner();
    if (!tuner)
        return;
    if (probe.printing) {
        printIdentity(tuner);
        connectToRefreshes(tuner, &printReading);
        QObject::connect(tuner->findChild<QStatusBar*>(), &QStatusBar::messageChanged, tuner,
                         [tuner](const QString& text) { printStatus(tuner, text); });
    }
    if (probe.timed)
        connectToRefreshes(tuner, [](QWidget*) { countRefresh(); });
    if (probe.view)
        chooseView(tuner, probe.view);
    // Asked of the view chosen: the window takes the largest step under it
    // at which that view fits the screen.
    if (const char* zoom = std::getenv("QUORVELLA_PROBE_ZOOM"))
        tuner->setProperty("zoom", std::atof(zoom));
    int width = 0, height = 0;
    if (const char* size = std::getenv("QUORVELLA_PROBE_SIZE"))
        if (std::sscanf(size, "%dx%d", &width, &height) == 2)
            tuner->resize(width, height);
    if (probe.closeFile)
        watchCloseFile(probe.closeFile);
    if (probe.gapThresholdMs >= 0) {
        gaps.thresholdMs = double(probe.gapThresholdMs);
        auto* gapTimer = new QTimer(qApp);
        gapTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(gapTimer, &QTimer::timeout, &onGapTimer);
        gapTimer->start(kGapTimerMs);
    }
    if (probe.closeAfterMs >= 0)
        QTimer::singleShot(int(probe.closeAfterMs), qApp, &closeWindows);
}

void startProbe()
{
    QTimer::singleShot(0, qApp, &Probe::onStart);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)

#include "programprobe.moc"
