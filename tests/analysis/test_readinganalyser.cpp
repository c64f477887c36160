// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

// The reading of a ring: the note, its octave and the cents against the
// reference, from rings of analytic tones, and none from rings with no tone.
#include "analysis/ffthandler.h"
#include "analysis/readinganalyser.h"
#include "support/capturefile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kPoints = 4096;
constexpr double kRate = 8000;

// `semitones` from A4 = `reference`, and `cents` more.
double pitch(double reference, int semitones, double cents = 0)
{
    return reference * std::pow(2.0, semitones / 12.0 + cents / 1200.0);
}

struct ToneCase {
    const char* why;
    double reference;
    double frequency;
    const char* note;
    int octave;
    int cents;
};

void PrintTo(const ToneCase& c, std::ostream* os)
{
    *os << c.why;
}

class ReadingOfATone : public ::testing::TestWithParam<ToneCase>
{
};

// A clean sine filling the ring: the finder reads it to a small fraction
// of a cent, so a tone set half a cent off a whole number of cents reads
// as that number, truncated toward zero as the table's cents are.
TEST_P(ReadingOfATone, NamesTheNoteItsOctaveAndCents)
{
    const ToneCase c = GetParam();
    FFTHandler fft(kPoints);
    ReadingAnalyser analyser(&fft, kRate, c.reference);
    std::vector<short> ring = CaptureFile::sineSamples(kPoints, c.frequency, 8000);
    const NoteReading r = analyser.getReading(ring.data(), 0);
    EXPECT_NEAR(r.frequency, c.frequency, c.frequency * 1e-4);
    EXPECT_EQ(r.note, c.note);
    EXPECT_EQ(r.octave, c.octave);
    EXPECT_EQ(r.cents, c.cents);
    EXPECT_EQ(r.reference, c.reference);
    EXPECT_EQ(r.tuning, getTuning(c.cents));
    ASSERT_NE(analyser.getMagnitudes(), nullptr);
    // The spectrum the plot shows is the ring's: its strongest bin is the tone's.
    const double* m = analyser.getMagnitudes();
    const int strongest = int(std::max_element(m + 1, m + kPoints / 2) - m);
    EXPECT_NEAR(strongest, c.frequency * kPoints / kRate, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Tones, ReadingOfATone,
    ::testing::Values(ToneCase{"A4 is the reference itself", 440, 440, "A", 4, 0},
                      // Middle C lies 9 semitones under A4 and begins octave 4.
                      ToneCase{"middle C", 440, pitch(440, -9), "C", 4, 0},
                      // The semitone under C4 ends octave 3.
                      ToneCase{"B3, under middle C", 440, pitch(440, -10), "B", 3, 0},
                      // 15.5 cents under A2 (two octaves under A4): 15 flat, truncated.
                      ToneCase{"A2 15 cents flat", 440, pitch(440, -24, -15.5), "A", 2, -15},
                      ToneCase{"C#6 20 cents sharp", 440, pitch(440, 16, 20.5), "C#", 6, 20},
                      ToneCase{"A4 at 442 is 442 Hz", 442, 442, "A", 4, 0},
                      // 1200 log2(440 / 442) = -7.85 cents.
                      ToneCase{"440 Hz at 442 is a flat A4", 442, 440, "A", 4, -7},
                      ToneCase{"E2 at 442", 442, pitch(442, -29, 3.5), "E", 2, 3},
                      ToneCase{"A4 at 415 is 415 Hz", 415, 415, "A", 4, 0},
                      // 1200 log2(440 / 415) = 101.27 cents: a semitone and a cent above A4.
                      ToneCase{"440 Hz at 415 is a sharp Bb4", 415, 440, "Bb", 4, 1},
                      ToneCase{"middle C at 415", 415, pitch(415, -9, -40.5), "C", 4, -40}));

struct SilentCase {
    const char* why;
    std::vector<short> (*ring)();
};

void PrintTo(const SilentCase& c, std::ostream* os)
{
    *os << c.why;
}

class ReadingWithoutATone : public ::testing::TestWithParam<SilentCase>
{
};

TEST_P(ReadingWithoutATone, IsNoneAndKeepsTheReference)
{
    FFTHandler fft(kPoints);
    ReadingAnalyser analyser(&fft, kRate, 442);
    std::vector<short> ring = GetParam().ring();
    const NoteReading r = analyser.getReading(ring.data(), 0);
    EXPECT_FALSE(r.hasTone());
    EXPECT_EQ(r.frequency, 0);
    EXPECT_EQ(r.note, "");
    EXPECT_EQ(r.octave, 0);
    EXPECT_EQ(r.cents, 0);
    EXPECT_EQ(r.tuning, Tuning::Off);
    EXPECT_EQ(r.reference, 442);
    EXPECT_NE(analyser.getMagnitudes(), nullptr) << "the plot still has a spectrum";
}

INSTANTIATE_TEST_SUITE_P(
    Rings, ReadingWithoutATone,
    ::testing::Values(SilentCase{"silence", [] { return std::vector<short>(kPoints, 0); }},
                      SilentCase{"an offset alone",
                                 [] { return std::vector<short>(kPoints, 900); }},
                      SilentCase{"white noise", [] {
                                     std::mt19937 random(30);
                                     std::uniform_int_distribution<int> sample(-3000, 3000);
                                     std::vector<short> ring(kPoints);
                                     for (short& s : ring)
                                         s = short(sample(random));
                                     return ring;
                                 }}));

TEST(ReadingAnalyser, RetunesAtOnceForTheSameRing)
{
    FFTHandler fft(kPoints);
    ReadingAnalyser analyser(&fft, kRate);
    EXPECT_EQ(analyser.getReference(), 440);
    std::vector<short> ring = CaptureFile::sineSamples(kPoints, 442, 8000);
    // 1200 log2(442 / 440) = 7.85 cents.
    EXPECT_EQ(analyser.getReading(ring.data(), 0).cents, 7);
    analyser.setReference(442);
    const NoteReading at442 = analyser.getReading(ring.data(), 0);
    EXPECT_EQ(at442.cents, 0);
    EXPECT_EQ(at442.reference, 442);
    analyser.setReference(440);
    EXPECT_EQ(analyser.getReading(ring.data(), 0).cents, 7);
}

// At 440 Hz a reading names every frequency the finder may return as the
// note table always did.
TEST(ReadingAnalyser, NamesAsTheTableDoesAt440)
{
    FFTHandler fft(kPoints);
    const ReadingAnalyser analyser(&fft, kRate);
    const NoteManager table;
    for (double f = 27.5; f < 4000; f *= 1.0011) {
        const NoteReading r = analyser.getNoteReading(f);
        EXPECT_EQ(r.note, table.getNearNote(f)) << f;
        EXPECT_EQ(r.cents, table.getCentPitch(f)) << f;
        EXPECT_EQ(r.octave, NoteManager::getOctave(table.getNearFreqPosition(f))) << f;
    }
}

// From the finder's lowest frequency up, at the lowest and the highest
// reference, the cents stay within half a semitone: under A0, too, the
// nearest note is named, not A0 far flat.
TEST(ReadingAnalyser, KeepsTheCentsWithinHalfASemitone)
{
    FFTHandler fft(kPoints);
    for (double reference : {415.0, 440.0, 446.0}) {
        ReadingAnalyser analyser(&fft, kRate, reference);
        for (double f = 25; f < 4000; f *= 1.0013) {
            const NoteReading r = analyser.getNoteReading(f);
            EXPECT_FALSE(r.note.empty()) << f << " at " << reference;
            EXPECT_LE(std::abs(r.cents), 50) << f << " at " << reference;
        }
    }
    const ReadingAnalyser at440(&fft, kRate);
    // Ab0 is 27.5 * 2^(-1/12) = 25.957 Hz; 25.5 Hz lies 30.7 cents under it.
    const NoteReading low = at440.getNoteReading(25.5);
    EXPECT_EQ(low.note, "Ab");
    EXPECT_EQ(low.octave, 0);
    EXPECT_EQ(low.cents, -30);
    EXPECT_FALSE(at440.getNoteReading(0).hasTone());
    EXPECT_FALSE(at440.getNoteReading(-3).hasTone());
    EXPECT_FALSE(at440.getNoteReading(std::nan("")).hasTone());
}

} // namespace
