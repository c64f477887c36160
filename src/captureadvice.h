// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <string>
#include <vector>

// What a capture open error means and what to do about it.
struct CaptureAdvice {
    std::string meaning;
    std::string todo;
};

// The table of advice after "Capture open error: ", the one that scripts/run
// reads too (data/captureadvice.tsv, built into the program). Each row holds
// a reason (the text after "Capture open error: "), words that ALSA printed
// on standard error, and the advice in English and in Spanish; "*" in the
// reason or the words fits anything. The first row that fits is taken: a
// configuration that ALSA cannot parse and a device that cannot record 8 kHz
// mono both end in "Invalid argument", and only ALSA's words tell them apart.
// kNamePlaceholder in the advice of a row with words stands for the rest of
// ALSA's line after them: the PCM that "Unknown PCM" names, say.
class CaptureAdviceTable
{
public:
    enum class Language { English, Spanish };
    static constexpr char kNamePlaceholder[] = "NAME";

    // The rows of `text`, in the file's format: one row a line, six fields
    // split by tabs; lines that begin with "#" and lines of another number
    // of fields are left out.
    explicit CaptureAdviceTable(const std::string& text);
    // The table built into the program.
    static CaptureAdviceTable getBuiltIn();

    // The advice of the first row that fits `reason` and `alsaMessages`
    // (what the program printed on standard error), in `language`; empty
    // texts when no row fits.
    CaptureAdvice getAdvice(const std::string& reason, const std::string& alsaMessages,
                            Language language) const;
    int getRowCount() const { return int(rows.size()); }

private:
    struct Row {
        std::string reason;
        std::string words;
        CaptureAdvice english;
        CaptureAdvice spanish;
    };
    std::vector<Row> rows;
};
