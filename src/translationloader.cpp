// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#include "translationloader.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace {
// The order here carries no preference: getTranslationLanguage() walks the locale's list first, so
// the user's order decides.
const char* const kLanguages[] = {"es", "en"};
} // namespace

QString getTranslationLanguage(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return QString();
    for (const QString& tag : locale.uiLanguages()) {
        // Only the part before the first hyphen counts, so "es-MX" is taken as "es". A language
        // with no translation is passed over: "fr-FR", then "en-GB" gives "en".
        const QString language = tag.section(QLatin1Char('-'), 0, 0);
        for (const char* known : kLanguages)
            if (language == QLatin1String(known))
                return language;
    }
    return QString();
}

QString getTranslationsDirectory()
{
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/" QUORVELLA_TRANSLATIONS_FROM_BINARY);
}

std::vector<QTranslator*> installTranslations(const QString& language, const QString& directory)
{
    std::vector<QTranslator*> installed;
    if (language.isEmpty())
        return installed;
    const QString own = QStringLiteral("quorvella_") + language;
    const QString qt = QStringLiteral("qtbase_") + language;
    const QString qtDirectory = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // The two are tried separately, so a missing Qt translation does not keep the program's own
    // from being installed.
    for (const auto& [name, folder] : {std::pair{own, directory}, std::pair{qt, qtDirectory}}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        // Loading comes first, and a translator that fails either step is deleted here rather than
        // left with the application.
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator))
            installed.push_back(translator);
        else
            delete translator;
    }
    return installed;
}
