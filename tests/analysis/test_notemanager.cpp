// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "analysis/notemanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct NoteCase {
    double frequency;
    short position;
    const char* name;
    short cents;
};

void PrintTo(const NoteCase& c, std::ostream* os)
{
    *os << c.frequency << " Hz";
}

class NoteTable : public ::testing::TestWithParam<NoteCase>
{
protected:
    NoteManager notes;
};

TEST_P(NoteTable, MapsFrequencyToPositionNameAndCents)
{
    const NoteCase& c = GetParam();
    EXPECT_EQ(notes.getNearFreqPosition(c.frequency), c.position);
    EXPECT_EQ(notes.getNearNote(c.frequency), c.name);
    EXPECT_EQ(notes.getCentPitch(c.frequency), c.cents);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    KnownFrequencies, NoteTable,
    ::testing::Values(
        // ln(0) is -inf: the reading is 0 cents, not an undefined conversion.
        NoteCase{0.0, 0, "A", 0},
        // One bin at 8000/4096 Hz lies far below A0: ln(1.953125/27.5) * 1731.2.
        NoteCase{1.953125, 0, "A", -4578}, NoteCase{27.5, 0, "A", 0}, NoteCase{82.41, 19, "E", 0},
        NoteCase{195.3125, 34, "G", -6}, NoteCase{439.453125, 48, "A", -2},
        NoteCase{440.0, 48, "A", 0}, NoteCase{441.0, 48, "A", 3},
        NoteCase{3998.046875, 86, "B", 20},
        // The top of the table, note 127 (a G).
        NoteCase{12543.853951415975, 106, "G", 0},
        // The Hz midpoint of A4 and Bb4 is 453.08 Hz, 50.7 cents above A4: 50 cents
        // sharp of A4 is still nearer A4 in Hz, so the range is -49 .. +50.
        NoteCase{453.0, 48, "A", 50}, NoteCase{453.1, 49, "Bb", -49}));

INSTANTIATE_TEST_SUITE_P(
    OutsideTheSearch, NoteTable,
    ::testing::Values(
        // Entries more than 1 000 000 Hz away are not counted: the count falls short.
        // The cents then follow the wrong entry, as the count says.
        NoteCase{1000028.0, 105, "F#", 7680}, NoteCase{1005000.0, 15, "C", 16688},
        // Every entry at least 1 000 000 Hz away: no position, empty name, 0 cents.
        NoteCase{1012544.0, -1, "", 0}, NoteCase{1e300, -1, "", 0}, NoteCase{kInf, -1, "", 0},
        NoteCase{-999972.5, -1, "", 0}, NoteCase{-kInf, -1, "", 0}, NoteCase{kNaN, -1, "", 0},
        // Negative but within reach: A0 is nearest, the logarithm is NaN, 0 cents.
        NoteCase{-100.0, 0, "A", 0}));

TEST(NoteTableEntries, FollowEqualTemperamentFromA0)
{
    NoteManager notes;
    EXPECT_DOUBLE_EQ(notes.getFrequency(0), 27.5);
    EXPECT_DOUBLE_EQ(notes.getFrequency(48), 440.0);
    for (int p = 1; p < NoteManager::kTableSize; ++p)
        EXPECT_NEAR(notes.getFrequency(p) / notes.getFrequency(p - 1), std::pow(2.0, 1.0 / 12),
                    1e-12)
            << "position " << p;
}

TEST(NoteTableEntries, HalfwayInHzGoesToTheLowerNote)
{
    NoteManager notes;
    for (int p : {0, 19, 48, 85}) {
        const double mid = (notes.getFrequency(p) + notes.getFrequency(p + 1)) / 2;
        EXPECT_EQ(notes.getNearFreqPosition(mid), p) << "midpoint above position " << p;
        EXPECT_EQ(notes.getNearFreqPosition(std::nextafter(mid, kInf)), p + 1);
    }
}

TEST(NoteTableEntries, NamesRepeatEveryOctave)
{
    NoteManager notes;
    const char* names[] = {"A", "Bb", "B", "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab"};
    for (int p = 0; p < NoteManager::kTableSize; ++p)
        EXPECT_EQ(notes.getNearNote(notes.getFrequency(p)), names[p % 12]) << "position " << p;
    // Beyond the table the names go on: the semitone under A0 is an Ab.
    EXPECT_EQ(notes.getName(-1), "Ab");
    EXPECT_EQ(notes.getName(-12), "A");
}

TEST(NoteTableEntries, OctavesBeginOnC)
{
    // Positions: A0 0, B0 2, C1 3, B3 38, C4 (middle C) 39, A4 48, B4 50, C5 51.
    const std::pair<int, int> octaves[] = {{0, 0},  {2, 0},  {3, 1},  {38, 3},
                                           {39, 4}, {48, 4}, {50, 4}, {51, 5}};
    for (const auto& [position, octave] : octaves)
        EXPECT_EQ(NoteManager::getOctave(position), octave) << "position " << position;
}

// The table tuned to another A4: every entry scales by reference / 440, and
// at 440 again the table is the one built for 440, to the last bit.
TEST(NoteTableEntries, FollowTheReference)
{
    const NoteManager at440;
    NoteManager notes(415);
    EXPECT_EQ(notes.getReference(), 415);
    EXPECT_DOUBLE_EQ(notes.getFrequency(48), 415.0);
    EXPECT_DOUBLE_EQ(notes.getFrequency(0), 415.0 / 16);
    EXPECT_EQ(notes.getNearNote(440), "Bb") << "440 Hz is a semitone above A4 = 415 Hz";
    EXPECT_EQ(notes.getCentPitch(440), 1) << "1200 log2(440 / 415) - 100 = 1.27";
    notes.setReference(442);
    EXPECT_DOUBLE_EQ(notes.getFrequency(48), 442.0);
    EXPECT_EQ(notes.getCentPitch(440), -7) << "1200 log2(440 / 442) = -7.85";
    notes.setReference(440);
    for (int p = 0; p < NoteManager::kTableSize; ++p)
        EXPECT_EQ(notes.getFrequency(p), at440.getFrequency(p)) << "position " << p;
}

} // namespace
