#pragma once
// The about box: the program's picture, name and version, what it does, where its root and
// settings are, and the way to the help pages. User-interface thread only.

#include "palette_dialog.h"

namespace orv {

inline constexpr int kAboutDialog = 3270;

class CAboutDlg : public CPaletteDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

protected:
    void TextsApplied() override;
};

void RunAboutDialog(QWidget* parent);

}  // namespace orv
