#pragma once
// The interface language as the settings hold it ("langue", "patois", "menum", "menuc"), and
// what follows from it outside the numbered texts: the C library's locale for dates, and Qt's
// own texts (file and colour dialogs, standard buttons) through Qt's translations.
// User-interface thread only.

#include <QString>

#include "app_settings.h"
#include "texts.h"

namespace orv {

// The language of "langue": 1036 is French, every other value English.
Language LanguageOfSettings(const AppSettings& settings);

// Steps 1 to 3 of a switch: "langue", "patois", "menum", "menuc" for `language`.
void SetLanguageSettings(AppSettings& settings, Language language);

// Makes `language` current for the numbered texts, the C library's date and collation locale
// (from "patois"; see ApplyLocale) and Qt's own texts.
void ApplyLanguage(const AppSettings& settings);

// Sets LC_TIME and LC_COLLATE for a "patois" code: "us" an English (United States) locale, "fra"
// a French (France) one, each tried under its usual names. When none is installed, the C.UTF-8
// locale keeps dates readable (in English). Numbers keep the "C" locale: the program's formats
// and parsers rely on it. Returns the locale name in force.
QString ApplyLocale(const QString& patois);

// Installs Qt's translations for `language` (none for English, Qt's own language) and makes the
// matching QLocale the default. False when Qt's French translations are not installed; Qt's
// texts then stay English.
bool InstallQtTranslations(Language language);

}  // namespace orv
