/*
 * Puts a typed-word question in front of a risky command and tells the caller whether to go on.
 * Confirm() is the way in: it reads the section's settings, may answer without showing anything,
 * and otherwise runs CConfirmWordDlg modally and acts on what its three fields hold. The dialog
 * itself only collects input; comparing the word and writing the settings happen in Confirm()
 * after the dialog closes. The question and the comparison both take the word from WordOf(), so
 * the word shown is the word expected.
 */
#include "confirm_word_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app_settings.h"
#include "dialog_text.h"
#include "message_dlg.h"
#include "vasko_app.h"

namespace orv {

namespace {

constexpr int kConfirmDialog = 204;
constexpr int kPromptControl = 1028;
constexpr int kTypedControl = 1029;
constexpr int kTypedLabel = 1101;  // "pass"
constexpr int kDontAskControl = 740;
constexpr int kNewWordLabel = 741;  // "new pass"
constexpr int kNewWordControl = 742;
constexpr int kTextOk = 1;
constexpr int kTextCancel = 2;
constexpr int kTextWrongWord = 1991;

const QString kDontAskKey = QStringLiteral("gvoul");
const QString kWordKey = QStringLiteral("chmor");

QString WordOf(const QString& key) {
    return SettingsStore::ReadString(key, kWordKey, key);
}

}  // namespace

CConfirmWordDlg::CConfirmWordDlg(const QString& prompt, QWidget* parent)
    : CPaletteDialog(kConfirmDialog, parent),
      m_prompt(new QPlainTextEdit(prompt, this)),
      m_typed(new QLineEdit(this)),
      m_dontAsk(new QCheckBox(this)),
      m_newWord(new QLineEdit(this)) {
    m_indices = {0, 1, 3, 4};
    AddColourOverride(kDontAskControl, 0);
    AddColourOverride(kNewWordLabel, 0);

    // The question is display only and takes no focus, so Tab moves among the fields and buttons
    // alone.
    m_prompt->setReadOnly(true);
    m_prompt->setFrameShape(QFrame::NoFrame);
    m_prompt->setFocusPolicy(Qt::NoFocus);
    const QFontMetrics fm(m_prompt->font());
    const int width = fm.averageCharWidth() * 52;
    m_prompt->setMinimumWidth(width);
    // Tall enough for the whole question at the narrowest width (a little narrower still, so that
    // the edit's own wrapping never needs a line more); a very long one scrolls.
    const int margins = 2 * static_cast<int>(m_prompt->document()->documentMargin());
    const int wrap = width - margins - fm.averageCharWidth() * 3;
    // The rectangle's height of 65536 is only a bound too large to matter; the result is the
    // height the wrapped text really needs.
    const int textHeight = fm.boundingRect(QRect(0, 0, wrap, 1 << 16), Qt::TextWordWrap, prompt).height();
    // Between 4 and 12 lines: with a line spacing of 16 pixels, a two-line question (32) gets 64
    // and a twenty-line one (320) gets 192 and scrolls.
    const int shown = std::clamp(textHeight, fm.lineSpacing() * 4, fm.lineSpacing() * 12);
    m_prompt->setFixedHeight(shown + margins + 4);
    m_newWord->setMaxLength(kConfirmWordMax * 4);  // stored cut to kConfirmWordMax; typing more is harmless

    auto* typedLabel = new QLabel(this);
    auto* newWordLabel = new QLabel(this);
    typedLabel->setBuddy(m_typed);
    newWordLabel->setBuddy(m_newWord);

    auto* buttons = new QDialogButtonBox(this);
    // Both buttons start without text; their captions are registered below by text number.
    QPushButton* ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    SetControl(kTextOk, ok);
    SetControl(kTextCancel, cancel);
    AddCaption(kTextOk, kTextOk);
    AddCaption(kTextCancel, kTextCancel);
    ok->setIcon(DialogIcon("dialog-ok", QStyle::SP_DialogOkButton));
    cancel->setIcon(DialogIcon("dialog-cancel", QStyle::SP_DialogCancelButton));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    SetControl(kPromptControl, m_prompt);
    SetControl(kTypedControl, m_typed);
    SetControl(kTypedLabel, typedLabel);
    SetControl(kDontAskControl, m_dontAsk);
    SetControl(kNewWordLabel, newWordLabel);
    SetControl(kNewWordControl, m_newWord);
    for (int id : {kTypedLabel, kDontAskControl, kNewWordLabel}) AddLabel(id);

    // One form, so that the word and the new word line up whatever the labels' widths.
    auto* form = new QFormLayout;
    form->addRow(typedLabel, m_typed);
    form->addRow(m_dontAsk);
    form->addRow(newWordLabel, m_newWord);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addLayout(form);
    layout->addWidget(buttons);
    InitPaletteDialog();
    // The word can be typed at once, without a click first.
    m_typed->setFocus();
}

QString CConfirmWordDlg::Typed() const {
    return m_typed->text();
}
bool CConfirmWordDlg::DontAskAgain() const {
    return m_dontAsk->isChecked();
}
QString CConfirmWordDlg::NewWord() const {
    return m_newWord->text();
}

// With section "ERASE" and no word stored, the text ends in " (ERASE)"; once "GO" is stored it
// ends in " (GO)".
QString ConfirmPrompt(int messageId, const QString& key) {
    return DialogText(messageId) + QStringLiteral(" (") + WordOf(key) + u')';
}

bool Confirm(int messageId, const QString& key, QWidget* parent) {
    // Tested before the unattended case, so a section that no longer asks also passes in a run
    // with nobody present.
    if (SettingsStore::ReadInt(key, kDontAskKey, 0) != 0) return true;
    const QString word = WordOf(key);
    const QString prompt = ConfirmPrompt(messageId, key);
    if (UnattendedRun()) {
        // The prompt serves as the failure message, so it shows which question stopped the run.
        App().FailUnattended(kExitTransferFailed, prompt);
        return false;
    }
    CConfirmWordDlg dialog(prompt, parent);
    // Cancel leaves before the writes below, so neither the tick nor the new word is kept.
    if (dialog.exec() != QDialog::Accepted) return false;
    // OK stores the two choices whether or not the word typed is right.
    if (dialog.DontAskAgain()) SettingsStore::WriteInt(key, kDontAskKey, 1);
    // An empty field means no change. A longer word is cut: "abcdefghij" is stored as "abcdefgh",
    // and that is what later questions show and expect.
    const QString newWord = dialog.NewWord();
    if (!newWord.isEmpty() && newWord != word)
        SettingsStore::WriteString(key, kWordKey, newWord.left(kConfirmWordMax));
    // An exact comparison, letter case and spaces included, with the word read before the dialog
    // opened. If the word was "ERASE" and the person enters "GO" both as the word and as the new
    // word, "GO" is stored but this call still answers false.
    if (dialog.Typed() == word) return true;
    // OK with another word does nothing: said, or the person waits for a run that never comes.
    ShowMessageFormat(kTextWrongWord, word, parent);
    return false;
}

}  // namespace orv
