#include "transfer_run.h"

#include <algorithm>
#include <pthread.h>

#include <exception>
#include <mutex>
#include <thread>

#include "connection_entry.h"
#include "ftp_control.h"
#include "texts.h"
#include "transfer_crew.h"
#include "transfer_sink.h"

namespace orv {

// The sink of one worker. Its reports become tasks on the display thread; once cut (a worker
// left running after a rough stop, or a run that is gone) it drops everything. Posting and
// cutting share a lock, so after Cut() returns no report can reach the poster any more.
class TransferRun::Channel final : public TransferSink, public std::enable_shared_from_this<Channel> {
public:
    Channel(TransferRun* run, RunPoster& poster, std::shared_ptr<std::atomic<bool>> stop)
        : m_run(run), m_poster(poster), m_stop(std::move(stop)) {}

    void Cut() {
        std::lock_guard<std::mutex> lock(m_postMutex);
        m_cut = true;
    }
    // The stop flag and the end are sequentially consistent: a rough stop that sets the flag
    // and then still sees the worker running is sure that End() sees the flag, and so hears
    // of the end through the poster.
    bool Stopped() const { return m_stop->load(); }
    // The worker thread has ended (running := 0); any thread.
    bool Ended() const { return m_ended.load(); }

    // Worker thread, its last call: it no longer touches the target. A stopped run has no done
    // report; the rough stop waiting for it is told instead.
    void End(int error) {
        m_ended.store(true);
        if (!Stopped())
            OnWorkerDone(error);
        else
            Post([](TransferRun& run, Channel& channel) { run.HandleStoppedWorkerEnded(channel); });
    }

    // Worker thread. Posted rather than awaited: the display starts its watchdog when it
    // handles it, a moment later.
    void OnConnecting() override {
        Post([](TransferRun& run, Channel& channel) {
            if (!channel.Stopped()) run.HandleConnecting();
        });
    }
    void OnCopied(double elapsedMs, double bytes) override {
        Post([elapsedMs, bytes](TransferRun& run, Channel&) { run.HandleCopied(elapsedMs, bytes); });
    }
    void OnUntrustedCertificate(const std::string& fingerprint) override {
        Post([fingerprint](TransferRun& run, Channel&) { run.m_untrustedCertificate = fingerprint; });
    }
    void OnLoginRefused() override {
        Post([](TransferRun& run, Channel&) { run.m_loginRefused = true; });
    }
    void OnWorkerDone(int error) override {
        Post([error](TransferRun& run, Channel& channel) {
            // A rough stop may have come after the worker posted this: it decides then.
            if (!channel.Stopped()) run.HandleWorkerDone(error);
        });
    }

protected:
    void OnStatus(int kind, std::int64_t value) override {
        Post([kind, value](TransferRun& run, Channel& channel) { run.HandleStatus(channel, kind, value); });
    }

private:
    template <class Task>
    void Post(Task task) {
        std::lock_guard<std::mutex> lock(m_postMutex);
        if (m_cut) return;
        std::shared_ptr<Channel> self = shared_from_this();
        m_poster.Post([self, task] {
            // Display thread: Cut() is called on this thread too, so the check is enough.
            if (!self->m_cut) task(*self->m_run, *self);
        });
    }

    TransferRun* m_run;
    RunPoster& m_poster;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::mutex m_postMutex;
    bool m_cut = false;  // guarded by m_postMutex on the worker's side
    std::atomic<bool> m_ended{false};
};

// One worker thread. It is always joined, never detached: the thread uses the run's target.
struct TransferRun::Worker {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Channel> channel;
    std::thread thread;
    bool left = false;  // cut off after a rough stop it did not answer in time

    ~Worker() {
        if (thread.joinable()) thread.join();
    }
};

namespace {

// Worker thread: one run; returns its error (0 = it ended well).
int WorkerMain(const RunTarget& target, TransferSink& sink, const std::atomic<bool>& stop,
               FarSideFactory& factory, std::atomic<bool>& aborted) {
    (void)pthread_setname_np(pthread_self(), "orv-transfer");
    bool ok = false;
    int error = 0;
    try {
        // No more connections than operations: a lane with nothing to take only costs a login.
        const int connections = std::min(ConnectionsFor(target.entry), std::max(1, target.stack.Top() + 1));
        if (connections <= 1) {
            CTransferWorker worker(target, sink, stop, factory);
            ok = worker.Run();
            error = worker.Error();
        } else {
            const CrewResult crew = RunCrew(target, sink, stop, factory, connections);
            ok = crew.ok;
            error = crew.error;
        }
    } catch (const std::exception& e) {
        // Exceptions end here and become the run's error.
        sink.PushResponse(e.what());
        error = kErrorOperation;
    }
    sink.CloseNetHandle();
    if (ok) return 0;
    aborted.store(true, std::memory_order_release);
    return error != 0 ? error : kErrorOperation;
}

}  // namespace

TransferRun::TransferRun(RunTarget target, int attempts, RunDisplay& display, RunPoster& poster,
                         std::shared_ptr<FarSideFactory> factory)
    : m_target(target),
      m_display(display),
      m_poster(poster),
      m_factory(std::move(factory)),
      m_aborted(std::make_shared<std::atomic<bool>>(false)),
      m_attemptsLeft(attempts) {}

TransferRun::~TransferRun() {
    if (m_worker) {
        m_worker->channel->Cut();
        if (!m_worker->channel->Ended()) {
            m_worker->stop->store(true, std::memory_order_release);
            m_worker->channel->CloseNetHandle(true);
        }
        m_worker.reset();  // waits for the thread: it uses the target until it ends
    }
    m_factory->RunEnded();
}

bool TransferRun::Running() const {
    return m_worker && !m_worker->left && !m_worker->channel->Ended();
}
bool TransferRun::WorkerEnded() const {
    return !m_worker || m_worker->channel->Ended();
}
bool TransferRun::Aborted() const {
    return m_aborted->load(std::memory_order_acquire);
}

std::int64_t TransferRun::FileBytes() const {
    return m_worker ? m_worker->channel->FileBytes() : 0;
}
std::int64_t TransferRun::FileChunks() const {
    return m_worker ? m_worker->channel->FileChunks() : 0;
}
std::string TransferRun::CurrentFile() const {
    return m_worker ? m_worker->channel->CurrentFile() : std::string();
}

void TransferRun::AddLog(std::string line) {
    m_display.AppendLog(line);
    m_log.push_back(std::move(line));
}

void TransferRun::StartWatchdog() {
    if (m_timerOn) return;
    m_timerOn = m_display.StartTimer();
    if (!m_timerOn) AddLog("Not enough timers available for this window.\nTimeOut Control broken");
}

void TransferRun::StopWatchdog() {
    if (!m_timerOn) return;
    m_display.StopTimer();
    m_timerOn = false;
}

void TransferRun::CloseWith(bool ok) {
    StopWatchdog();
    m_closed = true;
    m_closedOk = ok;
    m_display.Close(ok);
}

void TransferRun::Open() {
    if (m_target.entry.serverUrl.empty()) {
        m_lastError = kErrorBadUrl;
        CloseWith(false);
        return;
    }
    if (m_target.entry.serverUrl.size() == 1) {
        m_inactivity = 0;
        StartWatchdog();
    }
    m_poster.Post([this] { StartWorker(); });
}

void TransferRun::StartWorker() {
    if (m_closed) return;
    m_worker.reset();  // the previous attempt has ended: join it
    m_inactivity = 0;
    m_lastActivity = 0;
    // Local emulation has no login to start the watchdog again.
    if (m_target.entry.serverUrl.size() == 1) StartWatchdog();
    auto worker = std::make_unique<Worker>();
    worker->channel = std::make_shared<Channel>(this, m_poster, worker->stop);
    worker->thread = std::thread(
        [target = m_target, channel = worker->channel, factory = m_factory, aborted = m_aborted,
         stop = worker->stop] { channel->End(WorkerMain(target, *channel, *stop, *factory, *aborted)); });
    m_worker = std::move(worker);
}

void TransferRun::HandleConnecting() {
    m_inactivity = 0;
    StartWatchdog();
}

void TransferRun::HandleCopied(double elapsedMs, double bytes) {
    m_totalTime += elapsedMs;
    m_totalBytes += bytes;
}

void TransferRun::HandleStatus(Channel& channel, int kind, std::int64_t value) {
    m_inactivity = 0;
    switch (kind) {
        case kStatusMessageBox: {
            const bool watching = m_timerOn;
            StopWatchdog();
            m_display.ShowMessage(static_cast<int>(value));
            if (watching && !channel.Stopped()) StartWatchdog();
            break;
        }
        case kStatusLogText:
            AddLog(LoadText(static_cast<int>(value)));
            break;
        case kStatusLogResponse: {
            std::string text;
            if (channel.PopResponse(text)) AddLog(std::move(text));
            break;
        }
        case kStatusConflict:
            ++m_conflicts;
            break;
        case kStatusCurrentFile:
        case kStatusListProgress:
        case kStatusFileChunks:
        case kStatusFileFollowed:
            m_display.ShowStatus(kind, value);
            break;
        default:
            AddLog(std::to_string(kind) + " inconnu !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
            break;
    }
}

void TransferRun::HandleWorkerDone(int error) {
    StopWatchdog();
    m_mayCloseOk = false;
    m_mayCloseCancel = false;
    m_lastError = error;
    // Another attempt would meet the same certificate: the person (or the pin) must decide.
    if (error != 0 && !m_untrustedCertificate.empty()) m_attemptsLeft = 1;
    // Each refused login counts against the address on hosts that ban after a few of them.
    if (error != 0 && m_loginRefused) {
        m_attemptsLeft = 1;
        AddLog(LoadText(kTextLoginRefusedNotRetried));
    }
    if (error != 0) {
        --m_attemptsLeft;
        if (m_attemptsLeft > 0) {
            // A new worker reconnects and goes on with what is left on the stack.
            m_poster.Post([this] { StartWorker(); }, kRetryPauseMs);
            return;
        }
    }
    if (Aborted()) {
        m_mayCloseOk = true;
        m_mayCloseCancel = true;
        // Told as after a stop: the last lines of a failed login or copy read like a normal end.
        AddLog(LoadText(kTextOperationsFailed));
        return;
    }
    CloseWith(error == 0);
}

void TransferRun::RoughStop() {
    if (m_stopping) return;  // its waits are under way
    // Sequentially consistent, as Channel::Stopped says.
    if (m_worker) m_worker->stop->store(true);
    // Running now, the worker's end comes back through the poster (HandleStoppedWorkerEnded).
    const bool waitForWorker = Running();
    m_mayCloseOk = false;
    m_mayCloseCancel = false;
    StopWatchdog();
    // Makes a network call blocked in the worker return at once.
    if (m_worker) m_worker->channel->CloseNetHandle(true);
    AddLog(LoadText(kTextRoughStop));
    AddLog(LoadText(kTextWaitingForSockets));
    m_display.Redraw();
    if (waitForWorker) {
        // The waits are checks posted a second apart, so that this thread goes on handling
        // events; the worker's end, when it comes first, ends them.
        m_stopping = true;
        PostStopCheck(1);
        return;
    }
    EndRoughStop();
}

void TransferRun::PostStopCheck(int wait) {
    m_poster.Post([this, wait] { StopCheck(wait); }, kStopWaitMs);
}

void TransferRun::StopCheck(int wait) {
    if (!m_stopping) return;  // the worker's end came first
    if (Running() && wait < kStopWaits) {
        PostStopCheck(wait + 1);
        return;
    }
    if (Running()) {
        // No thread can be killed safely: the worker is left to end by itself, unheard, and
        // the destructor waits for it.
        m_worker->channel->Cut();
        m_worker->left = true;
        m_leftWorker = true;
    }
    EndRoughStop();
}

void TransferRun::HandleStoppedWorkerEnded(Channel& channel) {
    if (m_stopping && m_worker && m_worker->channel.get() == &channel) EndRoughStop();
}

void TransferRun::EndRoughStop() {
    m_stopping = false;
    m_aborted->store(true, std::memory_order_release);
    m_lastError = kErrorOperation;  // a stopped run counts as a failed one
    m_mayCloseOk = true;
    m_mayCloseCancel = true;
    AddLog(LoadText(kTextOperationsFailed));
}

void TransferRun::Ok() {
    if (m_mayCloseOk && !m_closed) CloseWith(true);
}

void TransferRun::Cancel() {
    if (m_closed) return;
    if (m_mayCloseCancel)
        CloseWith(false);
    else if (Running())
        RoughStop();
}

void TransferRun::Tick(int elapsedMs) {
    if (!m_timerOn) return;
    const std::uint64_t activity = m_worker ? m_worker->channel->Activity() : 0;
    if (activity != m_lastActivity) {
        m_lastActivity = activity;
        m_inactivity = 0;
    } else {
        m_inactivity += elapsedMs;
    }
    m_display.ShowIdle(m_inactivity);
    // The network time-outs as the client takes them (an entry's 0 is not 0 ms), plus the margin.
    const long long limit =
        static_cast<long long>(FtpTimeouts::FromSeconds(m_target.entry.timeout).receiveMs) +
        kWatchdogMarginSeconds * 1000LL;
    if (m_inactivity > limit) RoughStop();
}

}  // namespace orv
