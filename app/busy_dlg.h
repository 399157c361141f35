#pragma once
// The "one moment please ..." window shown during long local work (a document loading). It is
// modeless and there is at most one; the operations below reach the one remembered, or the
// target given, and do nothing when there is none (an unattended run opens none). With a
// dialog, every operation but BusyOpen first lets the windows breathe (PumpAndIdle), so the
// program stays responsive during long loops.
//
// A fast producer never leaves a backlog: BusyText keeps the newest text in one buffer and posts
// an update; an update being applied first drops the updates queued behind it, and shows the
// buffer, which always holds the newest text. User-interface thread only.

#include <QString>

#include "palette_dialog.h"

class QLabel;
class QProgressBar;

namespace orv {

class CBusyDlg : public CPaletteDialog {
    Q_OBJECT
public:
    explicit CBusyDlg(QWidget* parent = nullptr);

    QString LineText(int line) const;
    QProgressBar* Bar(int line) const { return line == 0 ? m_bar0 : m_bar1; }
    // How many text updates were shown (the dropped ones are not).
    int UpdatesShown() const { return m_updatesShown; }

protected:
    bool event(QEvent* event) override;

private:
    void SetLine(QLabel* label, const QString& text);
    static void Step(QProgressBar* bar);

    QLabel* m_line0;
    QLabel* m_line1;
    QProgressBar* m_bar0;
    QProgressBar* m_bar1;
    QString m_full0;
    QString m_full1;
    int m_updatesShown = 0;
};

void BusyOpen();
// Shows `text` on the first line and steps the first bar.
void BusyText(const QString& text, CBusyDlg* target = nullptr);
// The second bar gets the range 0..maximum; the second line is emptied.
void BusyRange(int maximum, CBusyDlg* target = nullptr);
void BusyClose(CBusyDlg* target = nullptr);
// The open busy dialog, or null.
CBusyDlg* BusyDialog();
// Lets queued events, painting and zero timers run; user input waits for the work to end.
// Runs at most once every few milliseconds, so a tight loop costs almost nothing.
void PumpAndIdle();

}  // namespace orv
