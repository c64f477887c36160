// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

#include <vector>

// One language per desktop. The window's texts are written half in Spanish,
// half in English; translations into English and into Spanish (quorvella_en.qm
// and quorvella_es.qm, built from translations/*.ts) make the whole window
// speak one of them, and any other language sees the texts as written.

// The language of `locale` that the program has a translation for: "es" or
// "en", the first of the locale's languages in its order of preference
// (QLocale::uiLanguages(), which holds the GNU LANGUAGE list for the
// system's locale), or "" for the texts as written. The C and POSIX locales
// keep the texts as written whatever LANGUAGE says, as GNU gettext does.
QString getTranslationLanguage(const QLocale& locale);

// Where the program's translations are: share/quorvella/translations beside
// the program's bin folder, installed or in the build tree (which has the
// same layout). Call once the application object exists.
QString getTranslationsDirectory();

// Loads the program's translation into `language` from `directory` and Qt's
// own (the buttons of a message box, say) from Qt's translations folder
// where it is installed, and installs them on the application. Returns the
// translators installed, children of the application; none for "". Call on
// the window's thread, before any window is built.
std::vector<QTranslator*> installTranslations(const QString& language, const QString& directory);
