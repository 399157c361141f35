// The window's and the unattended run's answer to the mass-erase guard (erase_guard.h).
#include <QCheckBox>
#include <QLineEdit>

#include "app_settings.h"
#include "confirm_word_dlg.h"
#include "dialog_text.h"
#include "erase_guard.h"
#include "texts.h"
#include "vasko_app.h"

namespace orv {

namespace {

constexpr int kTextLocalMissing = 3010;
constexpr int kTextLocalUnreadable = 3011;
constexpr int kTextLocalEmpty = 3012;
constexpr int kTextMostFiles = 3013;
constexpr int kTextCounts = 3014;
constexpr int kTextNothingErased = 3015;
constexpr int kTextReallyErase = 3016;

// Expects a risk other than None, which ConfirmMassErase has already let pass; with None the text
// would hold the counts alone.
QString WhatItWouldDo(const EraseCheck& check, const QString& localFolder) {
    QString text;
    switch (check.risk) {
        case EraseRisk::LocalMissing:
            text = DialogTextFormat(kTextLocalMissing, localFolder);
            break;
        case EraseRisk::LocalUnreadable:
            text = DialogTextFormat(kTextLocalUnreadable, localFolder);
            break;
        case EraseRisk::LocalEmpty:
            text = DialogTextFormat(kTextLocalEmpty, localFolder);
            break;
        case EraseRisk::MostFiles:
            text = DialogText(kTextMostFiles);
            break;
        case EraseRisk::None:
            break;
    }
    // The inner call puts in the number of files to erase, the outer one the number of far files;
    // swapping the calls would swap the counts in the text.
    const std::string counts = FormatText(FormatText(LoadText(kTextCounts), FormatNumber(check.erasing)),
                                          FormatNumber(check.farFiles));
    return text + u' ' + QString::fromStdString(counts);
}

}  // namespace

// True lets the erasing go on. An unattended run cannot ask, so m_allowMassErase alone decides
// there; a refusal ends the run with kExitMassEraseRefused and a text that says nothing was
// erased. With a window the user must type the word.
bool CVaskoApp::ConfirmMassErase(const EraseCheck& check, const QString& localFolder, QWidget* parent) {
    if (check.risk == EraseRisk::None) return true;
    const QString what = WhatItWouldDo(check, localFolder);
    if (m_unattended) {
        if (m_allowMassErase) return true;
        FailUnattended(kExitMassEraseRefused, what + u'\n' + DialogText(kTextNothingErased));
        return false;
    }
    // The word of the erase confirmation, always asked here: "don't ask again" of the erase
    // command does not reach this guard, nor can the guard set it.
    const QString key = QStringLiteral("ERASE");
    const QString word = SettingsStore::ReadString(key, QStringLiteral("chmor"), key);
    CConfirmWordDlg dialog(what + u'\n' + DialogText(kTextReallyErase) + QStringLiteral(" (") + word + u')',
                           parent);
    // Neither control may act here: this question must not change the word or turn off the asking.
    dialog.DontAskBox()->hide();
    dialog.NewWordEdit()->setEnabled(false);
    // OK is not enough: the typed text must equal the word, case included, so "Word" does not pass
    // for "word".
    return dialog.exec() == QDialog::Accepted && dialog.Typed() == word;
}

}  // namespace orv
