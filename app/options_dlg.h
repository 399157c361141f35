#pragma once
// The options dialog: the twelve palette colours, the interface language, the explorer and the
// browser, and the switches (tip of the day at start-up, the gadget, the warning on entering the
// reversed mode; "hide the Management" is only shown). Colours and language take effect at once
// in every open window, whatever the dialog's end; OK stores the switches and programs.
// A plain dialog in the desktop's colours. User-interface thread only.

#include <QAbstractButton>
#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QGroupBox;
class QPushButton;

namespace orv {

inline constexpr int kOptionsDialog = 205;
inline constexpr int kOptionsFirstColour = 1080;  // button 1080 + i shows palette colour i
inline constexpr int kOptionsShowTips = 1001;
inline constexpr int kOptionsShowGadget = 1246;
inline constexpr int kOptionsHideManagement = 1247;
inline constexpr int kOptionsWarnReverse = 1248;
inline constexpr int kOptionsEnglish = 607;
inline constexpr int kOptionsFrench = 604;

// A button that is only its colour (a frame around it, and the focus when it has it).
class CColourButton : public QAbstractButton {
    Q_OBJECT
public:
    CColourButton(int index, QWidget* parent);
    int Index() const { return m_index; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_index;
};

class COptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit COptionsDlg(QWidget* parent = nullptr);

    // Palette colour i through the colour chooser (the twelve colours as its custom ones).
    void PickColour(int index);
    CColourButton* ColourButton(int index) const;
    QCheckBox* Switch(int control) const;
    QPushButton* LanguageButton(int control) const;
    QLineEdit* ExplorerField() const { return m_explorer; }
    QLineEdit* BrowserField() const { return m_browser; }

    // Texts again in the current language (the language buttons, or a switch elsewhere).
    void ApplyTexts();
    void accept() override;

    // The program picker; tests replace it (nothing may wait in a test).
    std::function<QString(const QString& title, const QString& current)> m_pickProgram;

private:
    void PickProgram(QLineEdit* edit, int titleText);

    std::vector<CColourButton*> m_colours;
    std::vector<std::pair<int, QWidget*>> m_captioned;  // (text number, label, box or group)
    QLineEdit* m_root;
    QLineEdit* m_explorer;
    QLineEdit* m_browser;
    QCheckBox* m_tips;
    QCheckBox* m_gadget;
    QCheckBox* m_management;
    QCheckBox* m_warn;
    QPushButton* m_english;
    QPushButton* m_french;
};

// The options dialog, modally (the preferences command and the connection manager's button).
// An unattended run never shows it.
void RunOptionsDialog(QWidget* parent);

}  // namespace orv
