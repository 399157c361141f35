/*
 * Turns the stored language fields into the language in force, in three places: the numbered
 * texts, the C library's locale and Qt's translations. ApplyLanguage drives all three from the
 * settings; SetLanguageSettings only fills the fields, so a switch must call it first and
 * ApplyLanguage after it.
 */
#include "language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <clocale>

namespace orv {

Language LanguageOfSettings(const AppSettings& settings) {
    return settings.langue == kLanguageFrench ? Language::French : Language::English;
}

// The four fields are written together because they are read apart: LanguageOfSettings goes by
// langue, ApplyLocale by patois.
void SetLanguageSettings(AppSettings& settings, Language language) {
    const bool french = language == Language::French;
    settings.langue = french ? kLanguageFrench : kLanguageEnglish;
    settings.patois = french ? QStringLiteral("fra") : QStringLiteral("us");
    settings.menum = french ? kMenuNoEntryFrench : kMenuNoEntryEnglish;
    settings.menuc = french ? kMenuEntryFrench : kMenuEntryEnglish;
}

QString ApplyLocale(const QString& patois) {
    static const char* const kEnglish[] = {"en_US.UTF-8", "en_US.utf8", "en_US", nullptr};
    static const char* const kFrench[] = {"fr_FR.UTF-8", "fr_FR.utf8", "fr_FR@euro", "fr_FR", nullptr};
    static const char* const kFallback[] = {"C.UTF-8", "C.utf8", "C", nullptr};
    const char* const* names = patois == u"fra" ? kFrench : kEnglish;
    // With "fra" and no French locale installed, the four French names fail and "C.UTF-8" is tried
    // next; each list ends at its nullptr.
    for (const char* const* list : {names, kFallback}) {
        for (; *list; ++list) {
            if (std::setlocale(LC_TIME, *list)) {
                (void)std::setlocale(LC_COLLATE, *list);
                std::setlocale(LC_NUMERIC, "C");
                return QString::fromLatin1(*list);
            }
        }
    }
    return QStringLiteral("C");
}

bool InstallQtTranslations(Language language) {
    static QPointer<QTranslator> installed;
    // The QPointer turns null by itself when the application deletes the translator, its child, so
    // no dangling pointer is deleted here. The old translator must go even when English follows,
    // which installs none.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const bool french = language == Language::French;
    QLocale::setDefault(french ? QLocale(QLocale::French, QLocale::France)
                               : QLocale(QLocale::English, QLocale::UnitedStates));
    if (!french) return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

void ApplyLanguage(const AppSettings& settings) {
    const Language language = LanguageOfSettings(settings);
    SetLanguage(language);
    (void)ApplyLocale(settings.patois);
    (void)InstallQtTranslations(language);
}

}  // namespace orv
