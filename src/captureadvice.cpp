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
const char kAnything[] = "*";

// Keeps empty fields, so a line with n tabs gives n + 1 fields: "a\t\tb" becomes "a", "" and "b",
// and an empty line becomes one empty field.
std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        // On the last field tab is npos, and substr cuts the overlong count at the line's end.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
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
    // Must precede the open, since the ":/" path resolves only once the resource is registered.
    initializeAdviceResource();
    QFile file(QStringLiteral(":/advice/captureadvice.tsv"));
    file.open(QIODevice::ReadOnly);
    return CaptureAdviceTable(file.readAll().toStdString());
}

CaptureAdvice CaptureAdviceTable::getAdvice(const std::string& reason,
                                            const std::string& alsaMessages,
                                            Language language) const
{
    // Rows keep the order of the text, so a specific row must stand above a "*" row that would
    // also fit.
    for (const Row& row : rows) {
        if (row.reason != kAnything && row.reason != reason)
            continue;
        // Unlike the reason, which must match whole, the words may stand anywhere in the messages;
        // case counts in both.
        if (row.words != kAnything && alsaMessages.find(row.words) == std::string::npos)
            continue;
        return language == Language::Spanish ? row.spanish : row.english;
    }
    return {};
}
