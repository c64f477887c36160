// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "captureadvice.h"

#include <gtest/gtest.h>

namespace {

using Language = CaptureAdviceTable::Language;

// A small table of the file's format: a row that asks for ALSA's words
// before the plain row of its reason, a row for any reason last, and lines
// that are no rows.
const char kTable[] = "# a comment\tthat has\ttabs\tenough\tfor\tsix\n"
                      "Invalid argument\tmay be old or corrupted\tparse\tmend\tanálisis\tcorrija\n"
                      "Invalid argument\t*\tformat\tplug\tformato\tponga\n"
                      "Too few\tfields\n"
                      "Host is down\t*\tserver\tstart\tservidor\tinicie\n"
                      "*\t*\tother\tcheck\totra\tmire\n";

struct AdviceCase {
    const char* reason;
    const char* alsaMessages;
    Language language;
    const char* meaning;
    const char* todo;
};

TEST(CaptureAdvice, TakesTheFirstRowThatFitsTheReasonAndALSAsWords)
{
    const CaptureAdviceTable table(kTable);
    EXPECT_EQ(table.getRowCount(), 4);
    const AdviceCase cases[] = {
        // The same reason, told apart by what ALSA printed.
        {"Invalid argument",
         "ALSA lib conf.c:4615:(snd_config_update_r) /x may be old or "
         "corrupted: consider to remove or fix it\n",
         Language::English, "parse", "mend"},
        {"Invalid argument", "", Language::English, "format", "plug"},
        {"Invalid argument", "ALSA lib pcm_hw.c: open failed\n", Language::English, "format",
         "plug"},
        // ALSA's words alone do not make the reason.
        {"Host is down", "may be old or corrupted", Language::English, "server", "start"},
        // A reason the table does not name, and the empty one.
        {"Device or resource busy", "", Language::English, "other", "check"},
        {"", "", Language::English, "other", "check"},
        // The reason is matched whole.
        {"Invalid", "", Language::English, "other", "check"},
        {"Invalid argument", "may be old or corrupted", Language::Spanish, "análisis", "corrija"},
        {"Invalid argument", "", Language::Spanish, "formato", "ponga"},
    };
    for (const AdviceCase& c : cases) {
        const CaptureAdvice advice = table.getAdvice(c.reason, c.alsaMessages, c.language);
        EXPECT_EQ(advice.meaning, c.meaning) << c.reason << " / " << c.alsaMessages;
        EXPECT_EQ(advice.todo, c.todo) << c.reason << " / " << c.alsaMessages;
    }
}

TEST(CaptureAdvice, NameInTheAdviceIsTheOneThatALSAsLineGivesAfterItsWords)
{
    const CaptureAdviceTable table(
        "No such file or directory\tUnknown PCM\tNAME is unknown\tmend NAME or drop NAME\t"
        "NAME no existe\tcorrija NAME\n"
        "Host is down\t*\tNAME\tstart\tNAME\tinicie\n");
    const struct {
        const char* messages;
        Language language;
        const char* meaning;
        const char* todo;
    } cases[] = {
        {"ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM mic2\n", Language::English,
         "mic2 is unknown", "mend mic2 or drop mic2"},
        // Other lines around it, and spaces after the name.
        {"one\nALSA lib pcm.c:2666:(x) Unknown PCM  usb:CARD=Mic  \nALSA lib other\n",
         Language::Spanish, "usb:CARD=Mic no existe", "corrija usb:CARD=Mic"},
        // Nothing after the words: the placeholder stays.
        {"Unknown PCM\n", Language::English, "NAME is unknown", "mend NAME or drop NAME"},
    };
    for (const auto& c : cases) {
        const CaptureAdvice advice =
            table.getAdvice("No such file or directory", c.messages, c.language);
        EXPECT_EQ(advice.meaning, c.meaning) << c.messages;
        EXPECT_EQ(advice.todo, c.todo) << c.messages;
    }
    // A row without words has nothing to name.
    EXPECT_EQ(table.getAdvice("Host is down", "Unknown PCM x", Language::English).meaning, "NAME");
}

TEST(CaptureAdvice, WithoutARowForAnythingAnUnknownReasonHasNoAdvice)
{
    const CaptureAdviceTable table("Host is down\t*\tserver\tstart\tservidor\tinicie\n");
    const CaptureAdvice advice = table.getAdvice("No such device", "", Language::English);
    EXPECT_EQ(advice.meaning, "");
    EXPECT_EQ(advice.todo, "");
}

// The table built into the program is the tree's, whole: a row for each
// reason of the README and one for any other.
TEST(CaptureAdvice, TheBuiltInTableIsTheFile)
{
    const CaptureAdviceTable table = CaptureAdviceTable::getBuiltIn();
    EXPECT_EQ(table.getRowCount(), 10);
    EXPECT_EQ(table.getAdvice("No such device", "", Language::English).todo,
              "Use a name or number from 'arecord -l'.");
    EXPECT_EQ(table.getAdvice("Invalid argument", "x may be old or corrupted", Language::Spanish)
                  .meaning.rfind("ALSA no puede leer su configuración", 0),
              0u);
    EXPECT_EQ(table.getAdvice("Anything else", "", Language::English).meaning,
              "ALSA could not open its \"default\" capture device, for the reason above.");
}

} // namespace
