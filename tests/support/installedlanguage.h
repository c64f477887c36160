// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2027 The Quorvella developers

#pragma once

#include "translationloader.h"

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

#include <vector>

// The window's translation into `language` ("" for none) installed as the
// program installs it, and removed again with the object. For tests built
// with QUORVELLA_TRANSLATIONS_DIR, the build tree's translations.
struct InstalledLanguage {
    explicit InstalledLanguage(const char* language)
        : translators(installTranslations(QString::fromLatin1(language),
                                          QStringLiteral(QUORVELLA_TRANSLATIONS_DIR)))
    {}
    ~InstalledLanguage()
    {
        for (QTranslator* translator : translators) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    InstalledLanguage(const InstalledLanguage&) = delete;
    InstalledLanguage& operator=(const InstalledLanguage&) = delete;

    std::vector<QTranslator*> translators;
};
