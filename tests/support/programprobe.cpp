// Preloaded into the real program by the process tests, never shipped.
// It schedules capture faults, reports what the window shows, and closes
// the window the way a user would, all driven by environment variables:
//   QUORVELLA_FAULTS            faults, as capturefaults::scheduleFromText
//   QUORVELLA_CLOSE_AFTER_READS close the window once this many reads began
//   QUORVELLA_CLOSE_AFTER_MS    close the window this long after the first read
//   QUORVELLA_PROBE             print the readings on standard error at each read
// At exit it prints "probe reads=N" on standard error.
#include "capturefaults.h"

#include <QApplication>
#include <QLCDNumber>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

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

void printReading(long read)
{
    QWidget* tuner = findTuner();
    if (!tuner)
        return;
    auto* lcd = tuner->findChild<QLCDNumber*>("maxFreqNumberAfinado");
    auto* note = tuner->findChild<QLabel*>("noteLabel");
    auto* pos = tuner->findChild<QProgressBar*>("posCentBar");
    auto* neg = tuner->findChild<QProgressBar*>("negCentBar");
    std::fprintf(stderr, "probe read=%ld lcd=%.6f note=%s pos=%d neg=%d\n", read, lcd->value(),
                 note->text().toUtf8().constData(), pos->value(), neg->value());
}

void closeWindows()
{
    QMetaObject::invokeMethod(qApp, &QApplication::closeAllWindows, Qt::QueuedConnection);
}

struct Probe {
    long closeAfterReads = numberFromEnvironment("QUORVELLA_CLOSE_AFTER_READS");
    long closeAfterMs = numberFromEnvironment("QUORVELLA_CLOSE_AFTER_MS");
    bool printing = std::getenv("QUORVELLA_PROBE") != nullptr;

    Probe()
    {
        capturefaults::scheduleFromText(std::getenv("QUORVELLA_FAULTS"));
        capturefaults::setReadHook(&Probe::onRead);
    }
    ~Probe() { std::fprintf(stderr, "probe reads=%ld\n", capturefaults::getReadCalls()); }

    static void onRead(long read);
};

Probe probe;

void Probe::onRead(long read)
{
    if (probe.printing)
        printReading(read);
    if (read == 0 && probe.closeAfterMs >= 0)
        QTimer::singleShot(int(probe.closeAfterMs), qApp, &closeWindows);
    if (read + 1 == probe.closeAfterReads)
        closeWindows();
}

} // namespace
