#pragma once
// Asks for a name (a new folder's, for instance) under a prompt. OK accepts the name only when
// it holds none of the characters a web server or a path would trip on; otherwise OK does
// nothing and the dialog stays open. User-interface thread only.

#include <QString>

#include "palette_dialog.h"

class QLabel;
class QLineEdit;

namespace orv {

inline constexpr int kNameMaxLength = 64;

// False when `name` holds '/', '?', '*', '\', ':', '§' or ','. Blanks are allowed.
bool IsAcceptableName(const QString& name);

class CNameDlg : public CPaletteDialog {
    Q_OBJECT
public:
    CNameDlg(const QString& prompt, const QString& name, QWidget* parent = nullptr);
    QString Name() const;

    void accept() override;

private:
    QLabel* m_prompt;
    QLineEdit* m_name;
};

// Shows the dialog; true with `name` set when the user confirmed a name. In an unattended run
// nothing opens: the prompt goes to standard error and the answer is Cancel.
bool AskName(const QString& prompt, QString& name, QWidget* parent = nullptr);

}  // namespace orv
