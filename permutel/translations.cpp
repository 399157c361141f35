/*
 * Makes French the default locale and installs up to two translators: Qt's own French file when it
 * is found, and a small built-in table for the command-line parser. Qt asks the translator
 * installed last first and goes on to the next one when it gets a null string, so the table
 * answers only for the texts it holds.
 */
#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace orv {
namespace {

// Qt's command-line texts, by their English source text. Installed after Qt's own French
// translations, it is asked first, so the command line reads the same with or without them.
class CommandLineFrench : public QTranslator {
public:
    using QTranslator::QTranslator;

    // No file is ever loaded into this translator, so the base class would report it as empty
    // although it has texts.
    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (context == nullptr || sourceText == nullptr || std::strcmp(context, "QCommandLineParser") != 0)
            return {};
        struct Text {
            const char* english;
            QString french;
        };
        static const Text kTexts[] = {
            {"Usage: %1", u"Utilisation : %1"_s},
            {"[options]", u"[options]"_s},
            {"Options:", u"Options :"_s},
            {"Arguments:", u"Arguments :"_s},
            {"Displays help on commandline options.", u"Affiche cette aide."_s},
            {"Displays help including Qt specific options.",
             u"Affiche cette aide et les options propres à Qt."_s},
            {"Displays version information.", u"Affiche la version du programme."_s},
            {"Unknown option '%1'.", u"Option inconnue : « %1 »."_s},
            {"Unknown options: %1.", u"Options inconnues : %1."_s},
            {"Missing value after '%1'.", u"Valeur manquante après « %1 »."_s},
            {"Unexpected value after '%1'.", u"Valeur inattendue après « %1 »."_s},
        };
        for (const Text& text : kTexts) {
            // The match is exact: a source text that differs in one character goes on to the next
            // translator. Markers such as %1 stay in the result for the caller to fill.
            if (std::strcmp(sourceText, text.english) == 0) return text.french;
        }
        return {};
    }
};

}  // namespace

bool InstallFrenchTranslations(const QString& folder) {
    QCoreApplication* app = QCoreApplication::instance();
    const QLocale french(QLocale::French, QLocale::France);
    QLocale::setDefault(french);
    // The application object must exist already. As parent it deletes the translators, because
    // installTranslator() does not take ownership.
    auto* qt = new QTranslator(app);
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    const bool found = qt->load(french, u"qtbase"_s, u"_"_s, from);
    if (found) {
        QCoreApplication::installTranslator(qt);
    } else {
        delete qt;
    }
    QCoreApplication::installTranslator(new CommandLineFrench(app));
    return found;
}

}  // namespace orv
