#pragma once
// The program's message dialog: every message the program shows goes through these. The text
// sits in a read-only edit that scrolls when needed, with one OK button; the call returns when
// the user has closed it. In an unattended run the text goes to standard error instead and the
// run ends (CVaskoApp::FailUnattended). User-interface thread only.

#include <QString>

#include "palette_dialog.h"

class QPlainTextEdit;
class QWidget;

namespace orv {

// Longest message a format gives (a longer result is cut).
inline constexpr int kMessageFormatLimit = 8000;

class CMessageDlg : public CPaletteDialog {
    Q_OBJECT
public:
    explicit CMessageDlg(const QString& text, QWidget* parent = nullptr);
    QString Text() const;

private:
    QPlainTextEdit* m_text;
};

void ShowMessage(const QString& text, QWidget* parent = nullptr);
void ShowMessageId(int textId, QWidget* parent = nullptr);
// The numbered text with its first "%s" replaced by `argument`.
void ShowMessageFormat(int textId, const QString& argument, QWidget* parent = nullptr);

}  // namespace orv
