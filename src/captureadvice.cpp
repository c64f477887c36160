// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "captureadvice.h"

#include <QFile>

#include <sstream>

// Outside any namespace, as Qt's resource initializer must be.
static void initializeAdviceResource()
{
    // The resource is compiled into the static library; this reference keeps it linked.
    Q_INIT_RESOURCE(quorvella);
}

namespace {
// Matches only as a whole field; an asterisk inside longer text is compared literally.
const char kAnything[] = "*";

// Keeps empty fields, so n tabs give n + 1 fields: "a\t\tb" gives "a", "" and "b", and an empty
// line gives one empty field.
std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        // For the last field tab is npos; the huge length that results is cut by substr to what is
        // left of the line.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}
// What ALSA's line gives after `words` at `at`: the rest of the line, without
// the spaces around it.
std::string getNameAfter(const std::string& messages, std::string::size_type at,
                         const std::string& words)
{
    // Only spaces are skipped, not the line break: when the words end their line, start stops at
    // the break and the name is empty, not taken from the next line.
    const auto start = messages.find_first_not_of(' ', at + words.size());
    if (start == std::string::npos)
        return {};
    const auto end = messages.find('\n', start);
    std::string name = messages.substr(start, end == std::string::npos ? end : end - start);
    // If nothing but blanks is left, npos + 1 wraps to 0 and the whole name is erased.
    name.erase(name.find_last_not_of(" \r") + 1);
    return name;
}

void replaceName(std::string& text, const std::string& name)
{
    const std::string placeholder = CaptureAdviceTable::kNamePlaceholder;
    // The search resumes behind the inserted name, so a name that itself contains the placeholder
    // cannot loop for ever.
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + name.size()))
        text.replace(at, placeholder.size(), name);
}
} // namespace

CaptureAdviceTable::CaptureAdviceTable(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind('#', 0) == 0)
            continue;
        const std::vector<std::string> f = splitFields(line);
        if (f.size() != 6)
            continue;
        rows.push_back(Row{f[0], f[1], {f[2], f[3]}, {f[4], f[5]}});
    }
}

CaptureAdviceTable CaptureAdviceTable::getBuiltIn()
{
    // Must come before the open, which finds the path only once the resource is registered.
    initializeAdviceResource();
    QFile file(QStringLiteral(":/advice/captureadvice.tsv"));
    file.open(QIODevice::ReadOnly);
    return CaptureAdviceTable(file.readAll().toStdString());
}

CaptureAdvice CaptureAdviceTable::getAdvice(const std::string& reason,
                                            const std::string& alsaMessages,
                                            Language language) const
{
    for (const Row& row : rows) {
        if (row.reason != kAnything && row.reason != reason)
            continue;
        // A row without words has no place in ALSA's output to take a name from, so its advice is
        // returned unchanged.
        if (row.words == kAnything)
            return language == Language::Spanish ? row.spanish : row.english;
        const auto at = alsaMessages.find(row.words);
        if (at == std::string::npos)
            continue;
        // A copy, so that filling in the name leaves the table's row intact for later calls.
        CaptureAdvice advice = language == Language::Spanish ? row.spanish : row.english;
        const std::string name = getNameAfter(alsaMessages, at, row.words);
        if (!name.empty()) {
            replaceName(advice.meaning, name);
            replaceName(advice.todo, name);
        }
        return advice;
    }
    return {};
}
