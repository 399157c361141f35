#pragma once
// The installation dialog of the first start: the application root, the explorer and the browser
// (read-only, changed through their "..." buttons), the two language buttons, help, and the
// offer of an example entry when the root holds no entry yet. OK proves the system folder can be
// written and stores the three fields into the settings; otherwise it asks for another root.
// User-interface thread only.

#include <functional>

#include "palette_dialog.h"
#include "texts.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace orv {

// Control numbers of the dialog.
inline constexpr int kInstallDialog = 242;
inline constexpr int kInstallRootEdit = 1033;
inline constexpr int kInstallExplorerEdit = 1034;
inline constexpr int kInstallBrowserEdit = 1035;
inline constexpr int kInstallRootButton = 1028;
inline constexpr int kInstallExplorerButton = 588;
inline constexpr int kInstallBrowserButton = 589;
inline constexpr int kInstallEnglishButton = 607;
inline constexpr int kInstallFrenchButton = 604;
inline constexpr int kInstallHelpButton = 1017;
inline constexpr int kInstallExampleBox = 3002;

class CInstallDlg : public CPaletteDialog {
    Q_OBJECT
public:
    explicit CInstallDlg(QWidget* parent = nullptr);

    QString RootField() const;
    bool ExampleWanted() const;

    // The folder and program pickers; tests replace them (nothing may wait in a test).
    std::function<QString(const QString& title, const QString& current)> m_pickFolder;
    std::function<QString(const QString& title, const QString& current)> m_pickProgram;

    void accept() override;

private:
    void PickRoot();
    void PickProgram(QLineEdit* edit, int titleText);
    void Switch(Language language);
    void UpdateExampleOffer();

    QLineEdit* m_root;
    QLineEdit* m_explorer;
    QLineEdit* m_browser;
    QCheckBox* m_example;
};

// The program-file picker: a file-open dialog with one filter ("Programmes", every file here),
// starting in the folder of `current` with its last part proposed as the name. Empty when
// cancelled.
QString PickProgramFile(QWidget* parent, const QString& title, const QString& current,
                        const QString& description, const QString& pattern);

}  // namespace orv
