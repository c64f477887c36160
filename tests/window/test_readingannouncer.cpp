// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

// What a screen reader is told of the reading, in each language: the note's
// description for a sharp, a flat, an in-tune and no note, and the
// frequency's, as the window sets them after real tones.
#include "support/installedlanguage.h"
#include "support/runningtuner.h"
#include "window/readingannouncer.h"

#include <QLCDNumber>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr std::size_t kSeconds = 8000;

struct Spoken {
    const char* why;
    double tone; // Hz; 0 for silence
    // What the note's description says, as written, in English, in Spanish.
    const char* note[3];
    bool hasFrequency;
};

void PrintTo(const Spoken& c, std::ostream* os)
{
    *os << c.why;
}

const char* const kLanguages[] = {"", "en", "es"};

class ReadingSpoken : public ::testing::TestWithParam<Spoken>
{
};

TEST_P(ReadingSpoken, TellsTheNoteItsSideAndTheFrequency)
{
    const Spoken c = GetParam();
    for (int language = 0; language < 3; ++language) {
        InstalledLanguage installed(kLanguages[language]);
        RunningTuner window(c.tone > 0 ? CaptureFile::sineSamples(3 * kSeconds, c.tone, 8000)
                                       : std::vector<short>(3 * kSeconds, 0));
        window.leaveRefreshesToTheTest();
        window.refresh(kRefreshesToFillRing + 4);
        // A change within a third of a second of the last is told once the
        // third has passed: at once here.
        ASSERT_TRUE(window.tellHeldAnnouncements());
        EXPECT_EQ(window.widget<QLabel>("noteLabel")->accessibleDescription().toStdString(),
                  c.note[language])
            << "language " << kLanguages[language];
        const QString frequency =
            window.widget<QLCDNumber>("maxFreqNumberAfinado")->accessibleDescription();
        if (c.hasFrequency) {
            const QString expected = QStringLiteral("%1 Hz").arg(
                Tuner::getLcdText(window.tuner.getFrequency(),
                                  window.widget<QLCDNumber>("maxFreqNumberAfinado")->digitCount())
                    .trimmed());
            EXPECT_EQ(frequency, expected) << "language " << kLanguages[language];
        } else {
            EXPECT_EQ(frequency.toStdString(), language == 2 ? "Sin frecuencia" : "No frequency");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readings, ReadingSpoken,
    ::testing::Values(
        // 1200 log2(442.4 / 440) = 9.47 cents: 9 sharp.
        Spoken{"sharp", 442.4, {"A, 9 cents sharp", "A, 9 cents sharp", "A, 9 cents alto"}, true},
        // G3 is 195.9977 Hz; 0.988286 of it is 20.4 cents under: 20 flat.
        Spoken{"flat",
               195.9977 * 0.988286,
               {"G, 20 cents flat", "G, 20 cents flat", "G, 20 cents bajo"},
               true},
        Spoken{"in tune", 440, {"A, in tune", "A, in tune", "A, afinado"}, true},
        Spoken{"no note", 0, {"No note", "No note", "Sin nota"}, false}));

// One cent takes the singular where a translation gives it.
TEST(ReadingSpoken, OneCentIsSingularInTranslation)
{
    const std::pair<const char*, const char*> singulars[] = {{"en", "C#, 1 cent sharp"},
                                                             {"es", "C#, 1 cent alto"}};
    for (const auto& [language, text] : singulars) {
        InstalledLanguage installed(language);
        EXPECT_EQ(ReadingAnnouncer::getNoteText("C#", 1).toStdString(), text) << language;
    }
    InstalledLanguage english("en");
    EXPECT_EQ(ReadingAnnouncer::getNoteText("Eb", -1).toStdString(), "Eb, 1 cent flat");
    EXPECT_EQ(ReadingAnnouncer::getFrequencyText(QStringLiteral("  0")).toStdString(),
              "No frequency");
    EXPECT_EQ(ReadingAnnouncer::getFrequencyText(QStringLiteral("82.41")).toStdString(),
              "82.41 Hz");
}

} // namespace
