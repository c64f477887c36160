// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Quorvella developers

// The window in each of its languages: every text it shows, its mnemonics,
// and which language a locale gets.

#include "openfailurereporter.h"
#include "support/installedlanguage.h"
#include "support/runningtuner.h"
#include "translationloader.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// With zeros as input no reading arrives, so the descriptions stay at "No note" and "No
// frequency", which the table below expects.
std::vector<short> silence()
{
    return std::vector<short>(8000, 0);
}

// The window built with the translation into `language` ("" for none)
// installed, which goes again with the object.
struct TranslatedTuner {
    // Both members are built from here, in the order of their declaration and not of this list.
    explicit TranslatedTuner(const char* language) : installed(language), window(silence()) {}
    // This has to stay declared before the window: the translation must be installed while the
    // window sets its texts. Members are destroyed in reverse, so the window also goes before its
    // translation does.
    InstalledLanguage installed;
    RunningTuner window;
};

using Getter = std::function<QString(RunningTuner&)>;

// The result keeps the pointer and looks the widget up when it is called, so the table can be
// built before any window exists. The name must outlive the getter, as a string literal does. The
// widget has to be a button or a label.
Getter textOf(const char* name)
{
    return [name](RunningTuner& t) {
        QWidget* w = t.widget<QWidget>(name);
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            return button->text();
        return qobject_cast<QLabel*>(w)->text();
    };
}
Getter accessibleNameOf(const char* name)
{
    return [name](RunningTuner& t) { return t.widget<QWidget>(name)->accessibleName(); };
}
Getter accessibleDescriptionOf(const char* name)
{
    return [name](RunningTuner& t) { return t.widget<QWidget>(name)->accessibleDescription(); };
}
// The name is that of the menu object, which stays the same in every language, and the title is
// what gets translated.
Getter titleOf(const char* menu)
{
    return [menu](RunningTuner& t) { return t.widget<QMenu>(menu)->title(); };
}
Getter actionText(const char* action)
{
    return [action](RunningTuner& t) { return t.widget<QAction>(action)->text(); };
}
// True picks the bottom axis and false the left one, so each plot takes two rows of the table.
Getter axisLabel(const char* plot, bool x)
{
    return [plot, x](RunningTuner& t) {
        QCustomPlot* p = t.widget<QCustomPlot>(plot);
        return (x ? p->xAxis : p->yAxis)->label();
    };
}
// A text the window shows only in some states, looked up as the window does.
Getter windowText(const char* source)
{
    // The window argument goes unused, because the lookup goes through the translators installed
    // in the application. It therefore has to run while a TranslatedTuner is alive. Where no
    // translation is found, translate() returns the source text itself.
    return [source](RunningTuner&) { return QCoreApplication::translate("Tuner", source); };
}

// The three text columns are UTF-8 and hold the expected result without a translation, in English
// and in Spanish. The first field only labels the row in failure messages.
struct TextRow {
    const char* what;
    Getter get;
    const char* asWritten;
    const char* english;
    const char* spanish;
};

// Every text of the window, in the three ways it can be shown.
const std::vector<TextRow>& getTextRows()
{
    // The table is built on the first call and shared by the runs for all languages. That is
    // possible because it holds literals and getters but no window.
    static const std::vector<TextRow> rows = {
        {"window title", [](RunningTuner& t) { return t.tuner.windowTitle(); }, "Tuner", "Tuner",
         "Afinador"},
        {"spectrum button", textOf("showSpectreRadioButton"), "&Mostrar espectro", "S&pectrum",
         "&Espectro"},
        {"signal button", textOf("showSignalRadioButton"), "Mostrar se&ñal", "Si&gnal", "&Señal"},
        {"check box", textOf("checkBox"), "Debug", "Debug", "Depurar"},
        {"frequency label", textOf("label"), "Frecuencia máxima", "Peak frequency", "Frec. máxima"},
        {"sharp bar", accessibleNameOf("posCentBar"), "Cents sharp", "Cents sharp",
         "Cents por encima"},
        {"sharp bar description", accessibleDescriptionOf("posCentBar"),
         "How many cents the sound lies above the note, 0 to 100",
         "How many cents the sound lies above the note, 0 to 100",
         "Cuántos cents está el sonido por encima de la nota, de 0 a 100"},
        {"flat bar", accessibleNameOf("negCentBar"), "Cents flat", "Cents flat",
         "Cents por debajo"},
        {"flat bar description", accessibleDescriptionOf("negCentBar"),
         "How many cents the sound lies below the note, 0 to 100",
         "How many cents the sound lies below the note, 0 to 100",
         "Cuántos cents está el sonido por debajo de la nota, de 0 a 100"},
        {"note", accessibleNameOf("noteLabel"), "Note", "Note", "Nota"},
        // Before any reading the descriptions say there is none.
        {"note description", accessibleDescriptionOf("noteLabel"), "No note", "No note",
         "Sin nota"},
        {"display", accessibleNameOf("maxFreqNumberAfinado"), "Frequency in hertz",
         "Frequency in hertz", "Frecuencia en hercios"},
        {"display description", accessibleDescriptionOf("maxFreqNumberAfinado"), "No frequency",
         "No frequency", "Sin frecuencia"},
        {"menu", titleOf("menuConfiguracion"), "&Configuracion", "&Settings", "&Configuración"},
        {"submenu", titleOf("menu_Buffer_Size"), "&Buffer Size", "&Buffer Size",
         "Tamaño del &búfer"},
        {"ring action", actionText("actionCircular_Buffer_Size"), "&Circular Buffer Size",
         "&Circular Buffer Size", "Tamaño del búfer &circular"},
        {"rate action", actionText("actionSample_Rate"), "&Sample Rate", "&Sample Rate",
         "&Frecuencia de muestreo"},
        {"64", actionText("action64"), "&64", "&64", "&64"},
        {"128", actionText("action128"), "&128", "&128", "&128"},
        {"256", actionText("action256"), "&256", "&256", "&256"},
        {"512", actionText("action512"), "&512", "&512", "&512"},
        {"reference", titleOf("menuReference"), "&Reference A4", "&Reference A4",
         "La4 de &referencia"},
        {"415 Hz", actionText("actionReference415"), "415 Hz", "415 Hz", "415 Hz"},
        {"430 Hz", actionText("actionReference430"), "430 Hz", "430 Hz", "430 Hz"},
        {"432 Hz", actionText("actionReference432"), "432 Hz", "432 Hz", "432 Hz"},
        {"435 Hz", actionText("actionReference435"), "435 Hz", "435 Hz", "435 Hz"},
        {"438 Hz", actionText("actionReference438"), "438 Hz", "438 Hz", "438 Hz"},
        {"440 Hz", actionText("actionReference440"), "440 Hz", "440 Hz", "440 Hz"},
        {"441 Hz", actionText("actionReference441"), "441 Hz", "441 Hz", "441 Hz"},
        {"442 Hz", actionText("actionReference442"), "442 Hz", "442 Hz", "442 Hz"},
        {"443 Hz", actionText("actionReference443"), "443 Hz", "443 Hz", "443 Hz"},
        {"444 Hz", actionText("actionReference444"), "444 Hz", "444 Hz", "444 Hz"},
        {"445 Hz", actionText("actionReference445"), "445 Hz", "445 Hz", "445 Hz"},
        {"446 Hz", actionText("actionReference446"), "446 Hz", "446 Hz", "446 Hz"},
        {"reference tooltip", windowText("A4 = %1 Hz"), "A4 = %1 Hz", "A4 = %1 Hz", "La4 = %1 Hz"},
        {"spectrum keys", axisLabel("spectralPlot", true), "Frecuencia", "Frequency", "Frecuencia"},
        {"spectrum values", axisLabel("spectralPlot", false), "Magnitud", "Magnitude", "Magnitud"},
        {"signal keys", axisLabel("signalPlot", true), "Muestras", "Samples", "Muestras"},
        {"signal values", axisLabel("signalPlot", false), "Amplitud", "Amplitude", "Amplitud"},
        {"waiting", windowText("Waiting for the capture device"), "Waiting for the capture device",
         "Waiting for the capture device", "Esperando al dispositivo de captura"},
        {"no sound", windowText("No sound from the capture device"),
         "No sound from the capture device", "No sound from the capture device",
         "No llega sonido del dispositivo de captura"},
        {"capture error", windowText("Capture error: %1"), "Capture error: %1", "Capture error: %1",
         "Error de captura: %1"},
    };
    return rows;
}

// The column is a pointer to a member of TextRow, so a single test body can serve all languages.
// With &TextRow::spanish the row "window title" expects "Afinador".
struct LanguageCase {
    const char* language;
    const char* TextRow::*column;
};

// The empty language would print as nothing, so it gets words of its own in the test output.
void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << (*c.language ? c.language : "as written");
}

// The fixture holds no window, since each run has to install its language before it builds one.
class TunerLanguage : public ::testing::TestWithParam<LanguageCase>
{
};

// Every text that a widget or an action of the window carries.
std::vector<QString> getShownTexts(RunningTuner& t)
{
    // The texts are gathered from the widgets themselves and not from the table, so that a text
    // missing from the table can be noticed. Empty ones are included, and the caller skips them.
    std::vector<QString> texts{t.tuner.windowTitle()};
    // findChildren() searches the whole tree by default, so submenus and the widgets inside the
    // central widget are reached as well.
    for (QWidget* w : t.tuner.findChildren<QWidget*>()) {
        texts.push_back(w->accessibleName());
        texts.push_back(w->accessibleDescription());
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts.push_back(button->text());
        if (auto* label = qobject_cast<QLabel*>(w))
            texts.push_back(label->text());
        if (auto* menu = qobject_cast<QMenu*>(w))
            texts.push_back(menu->title());
        // The labels of all the axes are taken, though the table names only the bottom and left
        // ones. An axis without a label adds an empty text.
        if (auto* plot = qobject_cast<QCustomPlot*>(w))
            for (QCPAxis* axis : plot->axisRect()->axes())
                texts.push_back(axis->label());
    }
    // This also finds the actions that stand for menus. Their text is the menu's title, which the
    // table already has.
    for (QAction* action : t.tuner.findChildren<QAction*>())
        texts.push_back(action->text());
    return texts;
}

TEST_P(TunerLanguage, ShowsEveryTextInOneLanguage)
{
    const LanguageCase c = GetParam();
    TranslatedTuner translated(c.language);
    // A set is enough, because one expected text may be shown in several places.
    std::set<QString> expected;
    for (const TextRow& row : getTextRows()) {
        // Both sides are compared as UTF-8 strings, which lets GoogleTest print readable text when
        // they differ.
        EXPECT_EQ(row.get(translated.window).toStdString(), row.*c.column) << row.what;
        expected.insert(QString::fromUtf8(row.*c.column));
    }
    // No text of the window is left out of the table: none left untranslated.
    for (const QString& text : getShownTexts(translated.window)) {
        // Many widgets have no accessible name or description, and the note label shows nothing
        // yet, so empty texts are no sign of a gap.
        if (!text.isEmpty()) {
            // The check goes one way: a shown text must be in the table, but rows such as
            // "waiting" need not be on the window now.
            EXPECT_EQ(expected.count(text), 1u) << text.toStdString();
        }
    }
}

// The character after each "&" of `texts` (a doubled "&&" is a plain "&").
std::vector<QChar> getMnemonics(const QStringList& texts)
{
    // "Si&gnal" gives g and "S&pectrum" gives p. Lower case is used because a shortcut does not
    // tell S from s, so the two have to count as the same key.
    std::vector<QChar> mnemonics;
    for (const QString& text : texts)
        for (int i = 0; i + 1 < text.size(); ++i)
            if (text[i] == QLatin1Char('&')) {
                // The loop stops one short of the end, so there is a next character to read and a
                // final "&" yields nothing.
                if (text[i + 1] != QLatin1Char('&'))
                    mnemonics.push_back(text[i + 1].toLower());
                // The character after "&" is stepped over. In "a&&b" the second "&" would
                // otherwise be taken as the start of a mnemonic and yield b.
                ++i;
            }
    return mnemonics;
}

// Every scope where mnemonics must differ: the window (its buttons and the
// menu bar's titles) and each menu (its items).
std::vector<std::pair<QString, QStringList>> getMnemonicScopes(RunningTuner& t)
{
    // In English this scope yields p and g from the buttons and s from the "&Settings" menu, which
    // are all different.
    QStringList window;
    for (QAbstractButton* button : t.tuner.findChildren<QAbstractButton*>())
        window << button->text();
    for (QAction* action : t.tuner.menuBar()->actions())
        window << action->text();
    std::vector<std::pair<QString, QStringList>> scopes{{QStringLiteral("window"), window}};
    // Submenus are scopes of their own, named after the menu object so that a failure tells where
    // the clash is.
    for (QMenu* menu : t.tuner.findChildren<QMenu*>()) {
        QStringList items;
        // A submenu is also an item of the menu that holds it, so its title competes there with
        // the other items.
        for (QAction* action : menu->actions())
            items << action->text();
        scopes.emplace_back(menu->objectName(), items);
    }
    return scopes;
}

// The empty language runs the window with its texts as written in the source, which mix Spanish
// and English.
INSTANTIATE_TEST_SUITE_P(Languages, TunerLanguage,
                         ::testing::Values(LanguageCase{"", &TextRow::asWritten},
                                           LanguageCase{"en", &TextRow::english},
                                           LanguageCase{"es", &TextRow::spanish}));

// The translations only: the texts as written keep their "&ñ".
class TunerMnemonics : public ::testing::TestWithParam<const char*>
{
};

TEST_P(TunerMnemonics, DifferInEachScopeAndAreTypedOnAnyKeyboard)
{
    TranslatedTuner translated(GetParam());
    // A mnemonic acts only within its scope, so the same letter may be used again in another menu.
    for (const auto& [scope, texts] : getMnemonicScopes(translated.window)) {
        std::set<QChar> seen;
        for (QChar mnemonic : getMnemonics(texts)) {
            // The letter ñ is U+00F1, or 241, and would fail here, as many keyboards have no key
            // for it.
            EXPECT_TRUE(mnemonic.unicode() < 128 && mnemonic.isLetterOrNumber())
                << scope.toStdString() << ": " << QString(mnemonic).toStdString();
            // insert() reports false when the letter is already in the set, which means that two
            // texts of this scope share it.
            EXPECT_TRUE(seen.insert(mnemonic).second)
                << scope.toStdString() << ": " << QString(mnemonic).toStdString() << " twice";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TunerMnemonics, ::testing::Values("en", "es"));

// The box takes its words from two sources, the installed translation and the advice in the
// language passed in. The test sets both to the same language and checks that they come out
// together.
TEST(OpenFailureBox, SpeaksTheWindowsLanguage)
{
    struct Case {
        const char* language;
        CaptureAdviceTable::Language advice;
        const char* text;
        const char* informative;
    };
    // Without a translation the box is in English, so the empty language goes with the English
    // advice. ALSA's own reason stays as it was passed in, in both cases.
    const Case cases[] = {
        {"", CaptureAdviceTable::Language::English,
         "Quorvella could not open a capture device, so it cannot listen.",
         "ALSA's reason: No such device\n\nWhat it means: ALSA_CARD names a card that is not "
         "there.\n\nWhat to do: Use a name or number from 'arecord -l'."},
        {"es", CaptureAdviceTable::Language::Spanish,
         "Quorvella no pudo abrir un dispositivo de captura, así que no puede escuchar.",
         "Razón de ALSA: No such device\n\nQué significa: ALSA_CARD nombra una tarjeta que no "
         "está.\n\nQué hacer: Use un nombre o un número de 'arecord -l'."},
    };
    for (const Case& c : cases) {
        // The translation lasts for one turn of the loop, so Spanish cannot leak into a later
        // case.
        const InstalledLanguage installed(c.language);
        // The empty second argument stands for no output from ALSA, which is why the details are
        // expected to be empty below.
        QMessageBox* box = OpenFailureReporter::createFailureBox("No such device", "", c.advice);
        EXPECT_EQ(box->text().toStdString(), c.text);
        EXPECT_EQ(box->informativeText().toStdString(), c.informative);
        EXPECT_EQ(box->detailedText(), QString()) << "no details without ALSA's words";
        // The caller owns the box. It is never shown, so the test does not wait for a click.
        delete box;
    }
}

TEST(TranslationLanguage, IsTheLocalesFirstLanguageWithATranslation)
{
    // The territory makes no difference: es_MX and es_AR both give "es". A language without a
    // translation, such as fr_FR, gives the empty string, as does the C locale.
    const std::pair<const char*, const char*> cases[] = {
        {"es_ES", "es"}, {"es_MX", "es"}, {"es_AR", "es"}, {"en_US", "en"},
        {"en_GB", "en"}, {"C", ""},       {"fr_FR", ""},   {"de_DE", ""},
    };
    for (const auto& [locale, language] : cases)
        EXPECT_EQ(getTranslationLanguage(QLocale(QString::fromLatin1(locale))).toStdString(),
                  language)
            << locale;
}

} // namespace
