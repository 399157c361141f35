#pragma once
// The transfer dialog: stands in front of the document window while a run carries out the
// document's operation stack. It is TransferRun's display and poster: the worker's reports come
// in as queued calls onto this dialog, the one-second timer drives the watchdog, and a short
// poll reads the fast counters (bytes and chunks of the file in transfer). It shows the current
// file, the bytes and times, two bars, the animation while data flows, and the log, newest
// first (kept under 30,000 characters, refreshed at most every 200 ms).
//
// Threads: Post() may be called from any thread; everything else runs on the user-interface
// thread. The worker never waits for this dialog and the dialog never waits for the worker (the
// waits of a rough stop come back as delayed Post() calls). The dialog ends only once no worker
// uses the document any more: one left behind by a rough stop keeps it in front, its event loop
// running, until it has ended.
//
// In an unattended run nobody reads it: no message box opens, the log also goes to standard
// error, and where the user would have to click OK or Cancel it closes by itself.

#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "palette_dialog.h"
#include "transfer_run.h"
#include "ui_host.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace orv {

class CVaskoDoc;

inline constexpr int kLogLimit = 30000;  // beyond this the log is cut ...
inline constexpr int kLogKept = 16384;   // ... to its newest characters
inline constexpr int kDisplayThrottleMs = 200;
inline constexpr int kPollMs = 100;
inline constexpr int kAnimationFrames = 10;

// A time in milliseconds as the dialog shows it: "01:02:03 004".
std::string FormatRunTime(double milliseconds);

class CTransferDlg : public CPaletteDialog, public RunDisplay, public RunPoster {
    Q_OBJECT
public:
    CTransferDlg(CVaskoDoc& doc, int attempts, std::shared_ptr<FarSideFactory> factory,
                 QWidget* parent = nullptr);
    CTransferDlg(RunTarget target, int attempts, std::shared_ptr<FarSideFactory> factory,
                 QWidget* parent = nullptr);
    ~CTransferDlg() override;

    // Opens the run and waits, in the dialog's own event loop, until it closes.
    int exec() override;
    TransferResult Result() const;
    TransferRun& Run() { return *m_run; }

    // The buttons and Escape (Cancel), for the tests too.
    void OnOk();
    void OnCancel();
    void reject() override { OnCancel(); }
    // Shows the whole log now, whatever the throttle says.
    void FlushLog();

    // --- what is shown ---
    QString LogText() const { return m_log; }
    QString ShownLog() const;
    QString CurrentFileText() const;
    QString FieldText(int id) const;
    QProgressBar* Bar(int id) const;
    int AnimationFrame() const { return m_frame; }

    // --- RunDisplay (user-interface thread) ---
    void AppendLog(const std::string& line) override;
    void ShowMessage(int textId) override;
    bool StartTimer() override;
    void StopTimer() override;
    void Close(bool ok) override;
    void ShowStatus(int kind, std::int64_t value) override;
    void ShowIdle(int milliseconds) override;
    void Redraw() override;

    // --- RunPoster (any thread) ---
    void Post(std::function<void()> task, int delayMs = 0) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Build();
    void AfterEvent();
    void Poll();
    void AnimationStep();
    static void StepBar(QProgressBar* bar);

    std::unique_ptr<TransferRun> m_run;
    int m_stackSize = 0;
    QString m_log;
    bool m_logDirty = false;
    QElapsedTimer m_sinceLogShown;
    QElapsedTimer m_sinceAnimation;
    QElapsedTimer m_sinceTick;
    QTimer m_tick;
    QTimer m_poll;
    QTimer m_logFlush;
    int m_frame = 0;
    std::int64_t m_shownBytes = -1;
    double m_shownTotalTime = -1;
    double m_shownTotalBytes = -1;
    bool m_cancelPosted = false;
    bool m_waitingForWorker = false;  // closed, but a worker left by a rough stop has not ended

    QPlainTextEdit* m_current = nullptr;
    QLabel* m_totalBytes = nullptr;  // 1034
    QLabel* m_fileBytes = nullptr;   // 1032
    QLabel* m_totalTime = nullptr;   // 1035
    QLabel* m_idle = nullptr;        // 1033
    QPlainTextEdit* m_logView = nullptr;
    QProgressBar* m_chunks = nullptr;      // 1028
    QProgressBar* m_operations = nullptr;  // 1027
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace orv
