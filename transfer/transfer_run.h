#pragma once
// The run control of the transfer dialog, without widgets: attempts, the worker thread of each
// attempt, stop, the watchdog, retries, the log and the totals of one transfer dialog.
//
// Threads: every public method of TransferRun is called on the display thread (the thread of
// the dialog, or of the headless runner). The worker thread reports through a TransferSink that
// TransferRun gives it; those reports reach TransferRun again only through RunPoster::Post, on
// the display thread. Nothing on the display thread waits for the worker but the destructor:
// the waits of a rough stop are checks posted through RunPoster with a delay.
//
// Lifetime: everything the RunTarget refers to (entry, rules, tree, stack, checkpoint), the
// display, the poster and the factory must outlive the TransferRun, and while it exists only
// its worker touches the target.
// Destroying the TransferRun stops a worker that still runs (stop flag, network handle) and
// waits for its thread to end: once the destructor has returned nothing refers to the target,
// and the document may be refreshed, saved or closed. A worker that has not ended after the
// waits of a rough stop is left behind (LeftWorker): what it still reports is dropped and the
// dialog may close, but the destructor still waits for it. Every network wait of the worker,
// the name lookup included, gives way to a rough stop, so that wait is short; only a local file
// call that hangs (a dead network mount) can make it long, and freeing the tree under such a
// call would be worse. A dialog that must not block may hide its window and keep the
// TransferRun until WorkerEnded().
//
//   TransferRun run(DocumentTarget(doc), attempts, display, poster, factory);
//   run.Open();  ... events ...  // then let `run` go before touching the document again

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "far_side.h"
#include "transfer_worker.h"

namespace orv {

inline constexpr int kTextRoughStop = 736;
inline constexpr int kTextOperationsFailed = 745;
inline constexpr int kTextWaitingForSockets = 761;
inline constexpr int kTextLoginRefusedNotRetried = 864;
inline constexpr int kRetryPauseMs = 50;
// A rough stop looks this many times, this far apart, whether the worker has ended.
inline constexpr int kStopWaits = 3;
inline constexpr int kStopWaitMs = 1000;
// The watchdog fires this long after the network time-outs would have.
inline constexpr int kWatchdogMarginSeconds = 5;

// Runs tasks on the display thread. Post may be called from any thread; the task runs later,
// after at least `delayMs` (the worker thread always posts with no delay; delays come only from
// the display thread). Tasks still queued when the TransferRun is destroyed must be dropped
// (those the worker's reports make find it gone by themselves; the run's own do not).
class RunPoster {
public:
    virtual ~RunPoster() = default;
    virtual void Post(std::function<void()> task, int delayMs = 0) = 0;
};

// What the run needs from whatever shows it; display thread only.
class RunDisplay {
public:
    virtual ~RunDisplay() = default;
    virtual void AppendLog(const std::string& line) = 0;
    // A message box; the watchdog is held while it is shown.
    virtual void ShowMessage(int textId) = 0;
    // The one-second timer that calls TransferRun::Tick; false when none can be had.
    virtual bool StartTimer() = 0;
    virtual void StopTimer() = 0;
    // The dialog closes with OK (true) or Cancel (false).
    virtual void Close(bool ok) = 0;
    // Kinds 13 (current file changed), 61 and 62 for the progress display, and the idle time.
    virtual void ShowStatus(int /*kind*/, std::int64_t /*value*/) {}
    virtual void ShowIdle(int /*milliseconds*/) {}
    virtual void Redraw() {}
};

class TransferRun {
public:
    // `attempts` 0 or 1 means one attempt. `factory` builds each worker's far side and must
    // live as long as any worker, detached ones included (hence shared).
    TransferRun(RunTarget target, int attempts, RunDisplay& display, RunPoster& poster,
                std::shared_ptr<FarSideFactory> factory);
    ~TransferRun();
    TransferRun(const TransferRun&) = delete;
    TransferRun& operator=(const TransferRun&) = delete;

    // The dialog has opened: starts the watchdog in local emulation and posts the first start.
    // An entry without a server URL closes at once as cancelled.
    void Open();
    // The buttons and the window's close box.
    void Ok();
    void Cancel();
    // One timer tick, `elapsedMs` after the previous one.
    void Tick(int elapsedMs);
    // Returns at once. While the worker runs, the run stays unclosable until the worker has
    // ended or the last of the waits has passed (checks through the poster); further stops and
    // presses of Cancel meanwhile do nothing.
    void RoughStop();

    bool Running() const;
    bool Aborted() const;
    bool MayCloseByOk() const { return m_mayCloseOk; }
    bool MayCloseByCancel() const { return m_mayCloseCancel; }
    bool Closed() const { return m_closed; }
    bool ClosedWithOk() const { return m_closedOk; }
    // Closed with OK after a last attempt that ended well. OK after a failure only lets the
    // dialog go: the run still failed.
    bool Succeeded() const { return m_closedOk && m_lastError == 0; }
    // Done and waiting for the user (a run failed or was stopped).
    bool Waiting() const { return !m_closed && !Running() && m_mayCloseOk && m_mayCloseCancel; }
    int AttemptsLeft() const { return m_attemptsLeft; }
    int Inactivity() const { return m_inactivity; }
    // The error of the last run (0 = it ended well); a stopped run counts as failed (738).
    int LastError() const { return m_lastError; }
    double TotalTime() const { return m_totalTime; }
    double TotalBytes() const { return m_totalBytes; }
    // Server files left alone because someone else changed them, over every attempt.
    int Conflicts() const { return m_conflicts; }
    const std::vector<std::string>& Log() const { return m_log; }
    // The SHA-256 fingerprint of the server certificate the last failed connection refused
    // (it does not verify, or is not the pinned one); empty when none was.
    const std::string& UntrustedCertificate() const { return m_untrustedCertificate; }
    // The server refused the login as wrong, so the run was not tried again.
    bool LoginRefused() const { return m_loginRefused; }
    // True once a worker had not ended after the waits of a rough stop (see the header).
    bool LeftWorker() const { return m_leftWorker; }
    // No worker thread touches the target any more (none was started, or the last has ended).
    bool WorkerEnded() const;
    // The bytes and chunks of the file in transfer, as the worker last reported them.
    std::int64_t FileBytes() const;
    std::int64_t FileChunks() const;
    std::string CurrentFile() const;

private:
    class Channel;
    struct Worker;

    void StartWorker();
    void HandleStatus(Channel& channel, int kind, std::int64_t value);
    void HandleConnecting();
    void HandleWorkerDone(int error);
    void HandleCopied(double elapsedMs, double bytes);
    void HandleStoppedWorkerEnded(Channel& channel);
    void PostStopCheck(int wait);
    void StopCheck(int wait);
    void EndRoughStop();
    void AddLog(std::string line);
    void StartWatchdog();
    void StopWatchdog();
    void CloseWith(bool ok);

    RunTarget m_target;
    RunDisplay& m_display;
    RunPoster& m_poster;
    std::shared_ptr<FarSideFactory> m_factory;
    std::unique_ptr<Worker> m_worker;
    std::shared_ptr<std::atomic<bool>> m_aborted;
    int m_attemptsLeft = 1;
    bool m_mayCloseOk = false;
    bool m_mayCloseCancel = false;
    bool m_timerOn = false;
    int m_inactivity = 0;
    std::uint64_t m_lastActivity = 0;
    bool m_closed = false;
    bool m_closedOk = false;
    bool m_leftWorker = false;
    bool m_stopping = false;  // a rough stop waits for the worker
    int m_lastError = 0;
    double m_totalTime = 0;
    double m_totalBytes = 0;
    int m_conflicts = 0;
    std::vector<std::string> m_log;
    std::string m_untrustedCertificate;
    bool m_loginRefused = false;  // the last failed connection's login was refused as wrong
};

}  // namespace orv
