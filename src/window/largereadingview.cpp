// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

#include "window/largereadingview.h"

#include "window/readingannouncer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Shares of the widget's height: the number's ink, the small texts' ink
// (at least kSmallestPixels of type), the meter, the margins and gaps.
constexpr double kCentsHeightShare = 0.11;
constexpr double kSmallHeightShare = 0.045;
constexpr int kSmallestPixels = 9;
constexpr double kMeterHeightShare = 0.08;
constexpr int kLeastMeterHeight = 8;
constexpr double kMarginShare = 0.02;
constexpr double kGapShare = 0.012;
// The octave beside the note, as a share of the note's type.
constexpr double kOctaveShare = 0.55;
// Ticks on the meter every this many cents.
constexpr int kTickCents = 10;

// The grooves of the meter, as the compact view's bars draw theirs.
const QColor kGroove(CentsBarStyle::kGrooveColour);
const QColor kOutline(CentsBarStyle::kOutlineColour);

// Every name a note may take, as the form writes them (a letter, alone or
// with its sharp or flat), and every octave digit: the texts the note's
// rectangle must hold, whichever is shown.
QStringList getNoteNames()
{
    QStringList names;
    for (QChar letter : QStringLiteral("ABCDEFG"))
        for (const char* accidental : {"", "#", "b"})
            names << QString(letter) + QLatin1String(accidental);
    return names;
}
const QString kOctaveDigits = QStringLiteral("0123456789");

// The texts the number's rectangle must hold.
QStringList getCentsTexts()
{
    QStringList texts;
    for (int cents = -LargeReadingView::kScaleCents; cents <= LargeReadingView::kScaleCents;
         ++cents)
        texts << LargeReadingView::getCentsText(cents);
    return texts;
}

QFont withPixelSize(QFont font, int pixels)
{
    font.setPixelSize(std::max(1, pixels));
    return font;
}

// The union of the ink of `texts` drawn at x = 0 on the baseline, and the
// widest advance among them.
struct Ink {
    QRectF box;
    double advance = 0;
};
Ink getInk(const QFont& font, const QStringList& texts)
{
    const QFontMetricsF metrics(font);
    Ink ink;
    for (const QString& text : texts) {
        ink.box |= metrics.tightBoundingRect(text);
        ink.advance = std::max(ink.advance, metrics.horizontalAdvance(text));
    }
    return ink;
}

// The note and its octave as drawn: the octave's digit after the name's
// advance, on the same baseline.
QRectF getNoteInk(const QFont& note, const QFont& octave, const QString& name, QChar digit)
{
    const QRectF nameInk = QFontMetricsF(note).tightBoundingRect(name);
    const QRectF digitInk = QFontMetricsF(octave)
                                .tightBoundingRect(QString(digit))
                                .translated(QFontMetricsF(note).horizontalAdvance(name), 0);
    return nameInk | digitInk;
}

// The ink of every name with every octave: each name's with the union of
// the digits' after it.
QRectF getAllNotesInk(const QFont& note, const QFont& octave)
{
    QRectF digits;
    for (QChar digit : kOctaveDigits)
        digits |= QFontMetricsF(octave).tightBoundingRect(QString(digit));
    const QFontMetricsF metrics(note);
    QRectF all;
    for (const QString& name : getNoteNames())
        all |= metrics.tightBoundingRect(name) |
               digits.translated(metrics.horizontalAdvance(name), 0);
    return all;
}

// The largest pixel size at most `from` at which `width(size)` is at most
// `room`; 1 when none is.
template <typename Width> int getFittingSize(int from, double room, Width width)
{
    int size = std::max(1, from);
    // Type's width grows about in step with its size: one guess, then
    // steps down for the hinting's rounding.
    const double wide = width(size);
    if (wide > room)
        size = std::max(1, int(size * room / wide));
    while (size > 1 && width(size) > room)
        --size;
    return size;
}

// Rectangles from ink boxes: whole pixels that hold the box.
int ceilPixels(double length)
{
    return int(std::ceil(length - 1e-6));
}

} // namespace

LargeReadingView::LargeReadingView(QWidget* parent) : QWidget(parent)
{
    trace.fill(kNoTone);
    // Every pixel of a repainted rectangle is painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto part = [this](const char* objectName, const char* name, const QString& description) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(objectName));
        // Only there to be found and read: it draws nothing, and the view
        // takes the mouse.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setAccessibleName(QCoreApplication::translate("Tuner", name));
        if (!description.isEmpty())
            label->setAccessibleDescription(description);
        return label;
    };
    noteAccessible = part("largeNote", QT_TRANSLATE_NOOP("Tuner", "Note and octave"), QString());
    centsAccessible = part(
        "largeCents", QT_TRANSLATE_NOOP("Tuner", "Cents"),
        QCoreApplication::translate(
            "Tuner", "How many cents the sound lies above (+) or below (−) the note"));
    meterAccessible = part(
        "largeMeter", QT_TRANSLATE_NOOP("Tuner", "Tuning meter"),
        QCoreApplication::translate(
            "Tuner", "The deviation from −50 to +50 cents, in tune within the middle band"));
    traceAccessible = part(
        "largeTrace", QT_TRANSLATE_NOOP("Tuner", "Deviation trace"),
        QCoreApplication::translate(
            "Tuner", "The deviation over the last 4 seconds, the newest at the top"));
    frequencyAccessible = part("largeFrequency", QT_TRANSLATE_NOOP("Tuner", "Frequency"), QString());
    referenceAccessible = part("largeReference", QT_TRANSLATE_NOOP("Tuner", "Reference pitch"),
                               getReferenceText(shown.reference));
    announcer = new ReadingAnnouncer(noteAccessible, frequencyAccessible, this);
    relayout();
}

QString LargeReadingView::getNoteText(const NoteReading& reading)
{
    if (!reading.hasTone())
        return QString();
    return QString::fromStdString(reading.note) + QString::number(reading.octave);
}

QString LargeReadingView::getCentsText(int cents)
{
    // The minus sign, U+2212, as wide as the plus: not the hyphen.
    if (cents < 0)
        return QStringLiteral("\u2212%1 \u00a2").arg(-cents);
    return (cents > 0 ? QStringLiteral("+%1 \u00a2") : QStringLiteral("%1 \u00a2")).arg(cents);
}

QString LargeReadingView::getFrequencyText(double frequency)
{
    if (!(frequency > 0))
        return QString();
    return QCoreApplication::translate("Tuner", "%1 Hz").arg(frequency, 0, 'f', 2);
}

QString LargeReadingView::getReferenceText(double reference)
{
    return QCoreApplication::translate("Tuner", "A4 = %1 Hz").arg(reference, 0, 'g', 6);
}

QColor LargeReadingView::getPartColour(Tuning tuning, const QColor& text)
{
    return getTuningTextColour(tuning, text);
}

LargeReadingView::Layout LargeReadingView::generateLayout(const QSize& size, const QFont& font)
{
    Layout l;
    const int width = size.width();
    const int height = size.height();
    const int margin = std::max(3, int(std::lround(kMarginShare * std::min(width, height))));
    const int gap = std::max(2, int(std::lround(kGapShare * height)));
    const int inner = std::max(1, width - 2 * margin);
    QFont bold = font;
    bold.setBold(true);

    // The note: its letter kNoteHeightShare of the height where the widest
    // name with its octave fits the width.
    const double letterPer100 = QFontMetricsF(withPixelSize(bold, 100)).tightBoundingRect("E").height();
    const int noteFromHeight = int(kNoteHeightShare * height * 100 / letterPer100 + 0.999);
    auto notesWidth = [&](int pixels) {
        const QFont note = withPixelSize(bold, pixels);
        return getAllNotesInk(note, withPixelSize(bold, int(std::lround(pixels * kOctaveShare))))
            .width();
    };
    const int notePixels = getFittingSize(noteFromHeight, inner, notesWidth);
    l.noteFont = withPixelSize(bold, notePixels);
    l.octaveFont = withPixelSize(bold, int(std::lround(notePixels * kOctaveShare)));
    const QRectF noteInk = getAllNotesInk(l.noteFont, l.octaveFont);

    // The number, and the small texts.
    const QStringList centsTexts = getCentsTexts();
    const double digitPer100 = QFontMetricsF(withPixelSize(bold, 100)).tightBoundingRect("0").height();
    const int centsPixels =
        getFittingSize(int(kCentsHeightShare * height * 100 / digitPer100 + 0.999), inner,
                       [&](int pixels) {
                           return getInk(withPixelSize(bold, pixels), centsTexts).box.width();
                       });
    l.centsFont = withPixelSize(bold, centsPixels);
    const Ink centsInk = getInk(l.centsFont, centsTexts);

    // The small texts: the widest frequency beside the widest reference, and
    // the meter's scale at its ends.
    const QStringList frequencies{getFrequencyText(8888.88)};
    const QStringList references{getReferenceText(888)};
    const QStringList scale{QStringLiteral("\u221250"), QStringLiteral("+50")};
    const int smallPixels = std::max(
        kSmallestPixels,
        getFittingSize(int(kSmallHeightShare * height * 100 / digitPer100 + 0.999), inner,
                       [&](int pixels) {
                           const QFont small = withPixelSize(font, pixels);
                           return getInk(small, frequencies).advance +
                                  getInk(small, references).advance + 2 * gap;
                       }));
    l.smallFont = withPixelSize(font, smallPixels);
    const Ink smallInk = getInk(l.smallFont, frequencies + references + scale);
    const int smallHeight = ceilPixels(smallInk.box.height()) + 2;

    // From the top: the note, the number, the meter, the trace; the small
    // texts at the bottom.
    int y = margin;
    const int noteHeight = ceilPixels(noteInk.height()) + 2;
    l.note = QRect(margin, y, inner, noteHeight);
    l.noteBaseline = y + 1 + ceilPixels(-noteInk.top());
    y += noteHeight + gap;
    const int centsHeight = ceilPixels(centsInk.box.height()) + 2;
    l.cents = QRect(margin, y, inner, centsHeight);
    l.centsBaseline = y + 1 + ceilPixels(-centsInk.box.top());
    y += centsHeight + gap;

    const int meterHeight = std::max({kLeastMeterHeight, smallHeight,
                                      int(std::lround(kMeterHeightShare * height))});
    const int scaleWidth = ceilPixels(getInk(l.smallFont, scale).advance);
    // Room beside the groove for a marker at either end, ring and all.
    const int markerRoom = std::max(3, inner / 100) + 4;
    const int grooveLeft = margin + scaleWidth + markerRoom;
    const int grooveRight = width - margin - scaleWidth - markerRoom; // past the end
    l.meter = QRect(grooveLeft, y, std::max(1, grooveRight - grooveLeft), meterHeight);
    l.scaleLeft = QRect(margin, y, scaleWidth, meterHeight);
    l.scaleRight = QRect(width - margin - scaleWidth, y, scaleWidth, meterHeight);
    l.meterRow = QRect(margin, y, inner, meterHeight);
    y += meterHeight + gap;

    const int smallTop = height - margin - smallHeight;
    l.trace = QRect(l.meter.left(), y, l.meter.width(), std::max(0, smallTop - gap - y));
    l.smallBaseline = smallTop + 1 + ceilPixels(-smallInk.box.top());
    const int half = inner / 2;
    l.frequency = QRect(margin, smallTop, half, smallHeight);
    l.reference = QRect(margin + half, smallTop, inner - half, smallHeight);
    return l;
}

const LargeReadingView::Layout& LargeReadingView::getLayout() const
{
    relayoutIfResized();
    return layout;
}

void LargeReadingView::relayoutIfResized() const
{
    if (size() != laidOut || font() != laidOutFont)
        relayout();
}

void LargeReadingView::relayout() const
{
    laidOut = size();
    laidOutFont = font();
    layout = generateLayout(size(), font());
    noteAccessible->setGeometry(layout.note);
    centsAccessible->setGeometry(layout.cents);
    // The groove with the room for the marker at either end.
    meterAccessible->setGeometry(QRect(QPoint(layout.scaleLeft.right() + 1, layout.meterRow.top()),
                                       QPoint(layout.scaleRight.left() - 1,
                                              layout.meterRow.bottom())));
    traceAccessible->setGeometry(layout.trace);
    frequencyAccessible->setGeometry(layout.frequency);
    referenceAccessible->setGeometry(layout.reference);
}

void LargeReadingView::resizeEvent(QResizeEvent* event)
{
    relayoutIfResized();
    update();
    QWidget::resizeEvent(event);
}

void LargeReadingView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        update(); // laid out again, where the font changed, as it is drawn
    QWidget::changeEvent(event);
}

void LargeReadingView::showEvent(QShowEvent* event)
{
    // Told now what a hidden view kept to itself.
    announce();
    QWidget::showEvent(event);
}

void LargeReadingView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (layout.note.contains(event->pos()))
        emit noteDoubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

void LargeReadingView::showReading(const NoteReading& reading)
{
    writeReading(reading, true);
}

void LargeReadingView::renameReading(const NoteReading& reading)
{
    writeReading(reading, false);
}

void LargeReadingView::writeReading(const NoteReading& reading, bool newPoint)
{
    relayoutIfResized();
    NoteReading next = reading;
    if (!next.hasTone()) {
        next = NoteReading();
        next.reference = reading.reference;
    }
    next.cents = std::clamp(next.cents, -kScaleCents, kScaleCents);
    const bool tone = next.hasTone();
    const bool hadTone = shown.hasTone();
    const Tuning tuning = getTuning(next.cents);
    const Tuning hadTuning = getTuning(shown.cents);
    const bool colourChanged = tone && hadTone && tuning != hadTuning;
    if (getNoteText(next) != getNoteText(shown) || colourChanged)
        update(layout.note);
    if (tone != hadTone || next.cents != shown.cents) {
        update(layout.cents);
        if (hadTone)
            update(getMarkerRect(shown.cents));
        if (tone)
            update(getMarkerRect(next.cents));
    }
    // The frequency's last digits, and the trace of a held note, change on
    // nearly every refresh: drawn on every kSlowPaintRefreshes-th only, but
    // at once where the tone comes or goes, or the reading is renamed.
    if (getFrequencyText(next.frequency) != getFrequencyText(shown.frequency))
        frequencyPending = true;
    if (next.reference != shown.reference) {
        update(layout.reference);
        referenceAccessible->setAccessibleDescription(getReferenceText(next.reference));
    }
    // The trace moves on by a point; a picture that stays the same (a
    // steady note all along, or silence) is not painted again.
    const int point = tone ? next.cents : kNoTone;
    const bool traceChanged =
        newPoint ? !std::all_of(trace.begin(), trace.end(), [point](int p) { return p == point; })
                 : trace.back() != point;
    if (newPoint)
        std::rotate(trace.begin(), trace.begin() + 1, trace.end());
    trace.back() = point;
    tracePending = tracePending || traceChanged;
    if (newPoint)
        ++refreshesSinceSlowPaint;
    if (tone != hadTone || !newPoint || refreshesSinceSlowPaint >= kSlowPaintRefreshes) {
        refreshesSinceSlowPaint = 0;
        if (frequencyPending)
            update(layout.frequency);
        if (tracePending) {
            // The columns the line covered and covers: a held note's trace
            // is a narrow strip of the scale.
            const QRect ink = getTraceInk();
            update(QRegion(ink) | QRegion(shownTraceInk));
            shownTraceInk = ink;
        }
        frequencyPending = tracePending = false;
    }
    shown = next;
    if (isVisible())
        announce();
}

void LargeReadingView::clearReading()
{
    NoteReading none;
    none.reference = shown.reference;
    showReading(none);
    if (std::any_of(trace.begin(), trace.end(), [](int p) { return p != kNoTone; })) {
        trace.fill(kNoTone);
        update(shownTraceInk);
        shownTraceInk = QRect();
    }
}

void LargeReadingView::announce()
{
    const bool tone = shown.hasTone();
    announcer->setReading(getNoteText(shown), shown.cents,
                          tone ? QString::number(shown.frequency, 'f', 2) : QString());
}

double LargeReadingView::getScaleX(double cents) const
{
    const QRect& m = layout.meter;
    return m.left() + (cents + kScaleCents) * (m.width() - 1) / (2.0 * kScaleCents);
}

QRect LargeReadingView::getMarkerRect(int cents) const
{
    // A cent wide and at least 3 pixels, odd so that it centres on its
    // pixel, ringed by 2 pixels of groove.
    const int width = std::max(3, layout.meter.width() / (2 * kScaleCents)) | 1;
    const int x = int(std::lround(getScaleX(cents)));
    const int ring = 2;
    return QRect(x - width / 2 - ring, layout.meter.top(), width + 2 * ring,
                 layout.meter.height());
}

void LargeReadingView::paintEvent(QPaintEvent* event)
{
    relayoutIfResized();
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    const QRect dirty = event->rect();
    if (dirty.intersects(layout.note))
        paintNote(painter);
    if (dirty.intersects(layout.cents))
        paintCents(painter);
    if (dirty.intersects(layout.meterRow))
        paintMeter(painter);
    if (dirty.intersects(layout.trace))
        paintTrace(painter);
    if (dirty.intersects(layout.frequency) || dirty.intersects(layout.reference))
        paintSmallTexts(painter);
}

void LargeReadingView::paintNote(QPainter& painter)
{
    if (!shown.hasTone())
        return;
    const QString name = QString::fromStdString(shown.note);
    const QString octave = QString::number(shown.octave);
    const QRectF ink = getNoteInk(layout.noteFont, layout.octaveFont, name, octave.back());
    const double x = std::round(layout.note.left() + (layout.note.width() - ink.width()) / 2 -
                                ink.left());
    painter.setPen(getPartColour(getTuning(shown.cents), palette().color(QPalette::WindowText)));
    painter.setFont(layout.noteFont);
    painter.drawText(QPointF(x, layout.noteBaseline), name);
    painter.setFont(layout.octaveFont);
    painter.drawText(QPointF(x + QFontMetricsF(layout.noteFont).horizontalAdvance(name),
                             layout.noteBaseline),
                     octave);
}

void LargeReadingView::paintCents(QPainter& painter)
{
    if (!shown.hasTone())
        return;
    const QString text = getCentsText(shown.cents);
    const QRectF ink = QFontMetricsF(layout.centsFont).tightBoundingRect(text);
    const double x = std::round(layout.cents.left() + (layout.cents.width() - ink.width()) / 2 -
                                ink.left());
    painter.setPen(getPartColour(getTuning(shown.cents), palette().color(QPalette::WindowText)));
    painter.setFont(layout.centsFont);
    painter.drawText(QPointF(x, layout.centsBaseline), text);
}

void LargeReadingView::paintMeter(QPainter& painter)
{
    const QRect& m = layout.meter;
    const QColor text = palette().color(QPalette::WindowText);
    // The groove inside its outline, the in-tune band in it, a tick every
    // ten cents and the centre across it, all in greys that the marker's
    // colours stand well apart from.
    painter.fillRect(m, kOutline);
    const QRect inside = m.adjusted(1, 1, -1, -1);
    painter.fillRect(inside, kGroove);
    const int bandLeft = int(std::lround(getScaleX(-kInTuneCents)));
    const int bandRight = int(std::lround(getScaleX(kInTuneCents)));
    painter.fillRect(QRect(bandLeft, inside.top(), bandRight - bandLeft + 1, inside.height()),
                     QColor(kBandColour));
    const int tick = std::max(2, inside.height() / 4);
    for (int cents = -kScaleCents + kTickCents; cents < kScaleCents; cents += kTickCents) {
        const int x = int(std::lround(getScaleX(cents)));
        const int length = cents == 0 ? inside.height() : tick;
        painter.fillRect(QRect(x, inside.top(), 1, length), kOutline);
        painter.fillRect(QRect(x, inside.bottom() - length + 1, 1, length), kOutline);
    }
    if (shown.hasTone()) {
        const QRect marker = getMarkerRect(shown.cents);
        painter.fillRect(marker, kGroove);
        painter.fillRect(marker.adjusted(2, 2, -2, -2),
                         getPartColour(getTuning(shown.cents), text));
    }
    painter.setPen(text);
    painter.setFont(layout.smallFont);
    painter.drawText(layout.scaleLeft, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("\u221250"));
    painter.drawText(layout.scaleRight, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("+50"));
}

int LargeReadingView::getTraceLine() const
{
    return std::max(2, int(std::lround(width() / 400.0)));
}

QRect LargeReadingView::getTraceInk() const
{
    int least = kNoTone, most = -kNoTone;
    for (int point : trace)
        if (point != kNoTone) {
            least = std::min(least, point);
            most = std::max(most, point);
        }
    if (least == kNoTone)
        return QRect();
    const int line = getTraceLine();
    const int left = int(std::floor(getScaleX(least))) - line;
    const int right = int(std::ceil(getScaleX(most))) + line;
    return QRect(left, layout.trace.top(), right - left + 1, layout.trace.height())
        .intersected(layout.trace);
}

void LargeReadingView::paintTrace(QPainter& painter)
{
    const QRect& t = layout.trace;
    if (t.height() < 2)
        return;
    // Part of the line may now stand outside the last update's columns.
    shownTraceInk |= getTraceInk();
    const QColor text = palette().color(QPalette::WindowText);
    const int bandLeft = int(std::lround(getScaleX(-kInTuneCents)));
    const int bandRight = int(std::lround(getScaleX(kInTuneCents)));
    painter.fillRect(QRect(bandLeft, t.top(), bandRight - bandLeft + 1, t.height()),
                     QColor(kBandColour));
    painter.fillRect(QRect(int(std::lround(getScaleX(0))), t.top(), 1, t.height()), kOutline);
    // The newest point at the top, under the meter; the oldest at the bottom.
    // Each point joins the one before it (below) by the rectangle that
    // holds them both, a line's width wider: with about a pixel between
    // points in time, a line drawn in whole pixels, at a fraction of the
    // cost of a stroked one.
    const int line = getTraceLine();
    auto x = [&](int i) { return int(std::lround(getScaleX(trace[std::size_t(i)]))); };
    auto y = [&](int i) {
        return t.top() + int(std::lround(double(kTracePoints - 1 - i) * (t.height() - line) /
                                         (kTracePoints - 1)));
    };
    for (int i = 0; i < kTracePoints; ++i) {
        if (trace[std::size_t(i)] == kNoTone)
            continue;
        const bool joined = i > 0 && trace[std::size_t(i - 1)] != kNoTone;
        const int from = joined ? i - 1 : i;
        const int left = std::min(x(from), x(i)) - line / 2;
        const int right = std::max(x(from), x(i)) - line / 2 + line;
        painter.fillRect(QRect(QPoint(left, y(i)), QPoint(right - 1, y(from) + line - 1))
                             .intersected(t),
                         getPartColour(getTuning(trace[std::size_t(i)]), text));
    }
}

void LargeReadingView::paintSmallTexts(QPainter& painter)
{
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(layout.smallFont);
    const QString frequency = getFrequencyText(shown.frequency);
    if (!frequency.isEmpty())
        painter.drawText(QPointF(layout.frequency.left(), layout.smallBaseline), frequency);
    const QString reference = getReferenceText(shown.reference);
    painter.drawText(
        QPointF(layout.reference.right() + 1 -
                    QFontMetricsF(layout.smallFont).horizontalAdvance(reference),
                layout.smallBaseline),
        reference);
}
