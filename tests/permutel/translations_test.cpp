// Qt's own texts in the Permutel window: the file dialog of "Ouvrir" in French with Qt's French
// translations, in English (and still working) without them; the command-line texts French
// either way. The cases run in order: the translators, once installed, stay.
#include "translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "main_frame.h"

using namespace Qt::Literals::StringLiterals;

namespace orv {
namespace {

// The texts of the file dialog that "Ouvrir" shows: title, labels and buttons.
QStringList OpenDialogTexts(CMainFrame& frame) {
    QStringList texts;
    int tries = 0;
    std::function<void()> poll = [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            texts << dialog->windowTitle();
            for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
                const auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
                texts << (label ? label->text() : u"<no %1>"_s.arg(QString::fromLatin1(name)));
            }
            for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
                texts << button->text();
            dialog->reject();
        } else if (++tries < 500) {
            QTimer::singleShot(10, poll);
        }
    };
    QTimer::singleShot(0, poll);
    frame.OpenAction()->trigger();
    return texts;
}

QString HelpText() {
    QCommandLineParser parser;
    parser.addHelpOption();
    return parser.helpText();
}

}  // namespace

class TranslationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutQtTranslationsStillWorks() {
        QTemporaryDir empty;
        QVERIFY(!InstallFrenchTranslations(empty.path()));
        CMainFrame frame;
        frame.show();
        const QStringList texts = OpenDialogTexts(frame);
        QVERIFY2(texts.contains(u"Look in:"_s), qPrintable(texts.join(u'|')));
        QVERIFY2(HelpText().contains(u"Utilisation : "_s), qPrintable(HelpText()));
    }

    void fileDialogInFrench() {
        QVERIFY2(InstallFrenchTranslations(), "Qt's French translations (qt6-translations-l10n) are missing");
        QCOMPARE(QLocale().language(), QLocale::French);
        CMainFrame frame;
        frame.show();
        const QStringList texts = OpenDialogTexts(frame);
        for (const QString& expected : {u"Ouvrir"_s, u"Voir dans :"_s, u"&Ouvrir"_s, u"Annuler"_s})
            QVERIFY2(texts.contains(expected), qPrintable(expected + u" not in "_s + texts.join(u'|')));
        const QString help = HelpText();
        QVERIFY2(help.contains(u"Utilisation : "_s) && help.contains(u"Affiche cette aide."_s),
                 qPrintable(help));
    }
};

}  // namespace orv

QTEST_MAIN(orv::TranslationsTest)
#include "translations_test.moc"
