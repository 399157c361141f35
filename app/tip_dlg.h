#pragma once
// The tip of the day: one tip of the tips file of the current language, the next one on
// request, and the start-up switch. Each showing goes on from the tip after the last one shown
// (the position and the file's stamp are kept in the settings' "Tip" section). A file that
// cannot be read shows text 563 and offers no next tip. User-interface thread only.

#include <memory>

#include "palette_dialog.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace orv {

class TipReader;

inline constexpr int kTipDialog = 219;
inline constexpr int kTipText = 1004;
inline constexpr int kTipShowAtStart = 1001;
inline constexpr int kTipNext = 567;

class CTipDlg : public CPaletteDialog {
    Q_OBJECT
public:
    // Reads the tips file at `path` (TipsFilePath of the root and language code). Without
    // `keepPosition` (a picture of the dialog) the settings are read but never written.
    explicit CTipDlg(const QString& path, QWidget* parent = nullptr, bool keepPosition = true);
    // Stores the position after the last tip shown.
    ~CTipDlg() override;

    QString TipText() const;
    QPushButton* NextButton() const { return m_next; }
    QCheckBox* StartUpBox() const { return m_startUp; }

    void NextTip();
    // OK: ShTip := the box.
    void accept() override;

private:
    void ShowTip();

    std::unique_ptr<TipReader> m_reader;
    bool m_keepPosition;
    QPlainTextEdit* m_tip;
    QCheckBox* m_startUp;
    QPushButton* m_next;
};

// The tip dialog of the current language below the application root; nothing unattended.
void RunTipDialog(QWidget* parent);

}  // namespace orv
