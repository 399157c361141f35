#pragma once
// The typed-word confirmation of risky commands: the question (text `messageId`) with the word of
// settings section `key` ("UPLOAD", "DOWNLOAD", "ERASE", "GETDIR") between parentheses, to be
// typed back exactly. Under the section, "chmor" holds the word (absent: the key itself) and a
// non-zero "gvoul" means the question is no longer asked.
// User-interface thread only; in an unattended run it answers "not confirmed" without waiting
// (unless "gvoul" says not to ask).

#include <QString>

#include "palette_dialog.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace orv {

// Longest word the dialog stores.
inline constexpr int kConfirmWordMax = 8;

class CConfirmWordDlg : public CPaletteDialog {
    Q_OBJECT
public:
    CConfirmWordDlg(const QString& prompt, QWidget* parent = nullptr);

    QString Typed() const;
    bool DontAskAgain() const;
    QString NewWord() const;

    QLineEdit* TypedEdit() const { return m_typed; }
    QCheckBox* DontAskBox() const { return m_dontAsk; }
    QLineEdit* NewWordEdit() const { return m_newWord; }

private:
    QPlainTextEdit* m_prompt;
    QLineEdit* m_typed;
    QCheckBox* m_dontAsk;
    QLineEdit* m_newWord;
};

// The question as shown: the text of `messageId`, then " (" word ")".
QString ConfirmPrompt(int messageId, const QString& key);

bool Confirm(int messageId, const QString& key, QWidget* parent = nullptr);

}  // namespace orv
