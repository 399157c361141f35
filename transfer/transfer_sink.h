#pragma once
// What the transfer worker reports to whatever shows the run.
//
// Threads: every reporting call below is made on the worker thread (the FTP session's notices
// come from the same thread, inside the worker's network calls). The readers (CurrentFile,
// PopResponse, the counters) are called by the thread that shows the run. An implementation of
// the virtual events must only record or post them, never wait for a window.
//
// Per-chunk progress (status kind 22) never becomes an event: it lands in atomic counters that
// the display polls, so reporting costs a few relaxed stores per chunk.
//
// A run with several connections gives each further worker a lane (lane_sink.h): a sink that
// reports through the run's one. The run's sink then closes every lane's network handle with
// its own, counts the lanes' activity as its own, and shows the counters of the file started last.
// When the file shown ends while others are still under way, the display follows the one of them
// that started first: it has run longest, so it is the likeliest to be a large file that goes on,
// where the last one started is often a small file that ends before the display has drawn it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orv {

// Status kinds the engine sends (the value's meaning in brackets).
inline constexpr int kStatusMessageBox = 5;     // [text id] show in a message box
inline constexpr int kStatusCurrentFile = 13;   // [0] CurrentFile() has changed
inline constexpr int kStatusFileBytes = 22;     // [bytes] running total of the file in transfer
inline constexpr int kStatusLogText = 42;       // [text id] add that numbered text to the log
inline constexpr int kStatusLogResponse = 43;   // [0] add the next response text to the log
inline constexpr int kStatusListProgress = 61;  // [seen * 65536 + listed] folders of a listing
inline constexpr int kStatusFileChunks = 62;    // [count] the file in transfer takes this many chunks
inline constexpr int kStatusConflict = 63;      // [1] a server file changed by someone else was left alone
inline constexpr int kStatusFileFollowed = 64;  // [count] as 62, for a file already under way that
                                                // CurrentFile() now names (several connections)

// Closing it makes a network call blocked in the worker return with an error, without ending
// the process-wide session. Any thread may close it.
class NetHandle {
public:
    virtual ~NetHandle() = default;
    virtual void Close() = 0;
};

class TransferSink {
public:
    static constexpr std::size_t kLogAreaBytes = 1023;

    virtual ~TransferSink() = default;

    static void CutToLogArea(std::string& text) {
        if (text.size() <= kLogAreaBytes) return;
        std::size_t cut = kLogAreaBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }

    // --- worker thread ---
    // Kind 22 goes to the counters; every other kind becomes OnStatus().
    void Status(int kind, std::int64_t value) {
        m_activity.fetch_add(1, std::memory_order_relaxed);
        if (m_upstream) m_upstream->m_activity.fetch_add(1, std::memory_order_relaxed);
        if (kind == kStatusFileBytes) {
            m_fileBytes.store(value, std::memory_order_relaxed);
            m_fileChunks.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (kind == kStatusFileChunks) {
            TransferSink& run = Run();
            std::lock_guard<std::mutex> lock(run.m_mutex);
            // Under the lock: a lane leaving may write its last figures into the run's counters.
            m_fileBytes.store(0, std::memory_order_relaxed);
            m_fileChunks.store(0, std::memory_order_relaxed);
            run.m_shown = this;
            m_inTransfer = true;
            m_announced = value;
            m_startOrder = ++run.m_starts;
            m_transferPath = std::move(m_startingPath);
        }
        OnStatus(kind, value);
    }
    // A file copy starts: kind 62 with its chunks; `path` names it if the display comes back to it.
    void StartFile(std::int64_t chunks, std::string path) {
        m_startingPath = std::move(path);
        Status(kStatusFileChunks, chunks);
    }
    // The copy started last here is over, well or not. If it was the file shown, the display
    // follows another one still under way (kind 64), if any; alone, nothing changes.
    void FileEnded() {
        TransferSink& run = Run();
        std::int64_t chunks = 0;
        {
            std::lock_guard<std::mutex> lock(run.m_mutex);
            m_inTransfer = false;
            if (run.ShownLocked() != this || !run.FollowNextLocked(chunks)) return;
        }
        run.RelayStatus(kStatusFileFollowed, chunks);
    }
    // Kind 22 for `chunks` chunks at once (a copy that moves a block of them per call): the
    // display then counts each chunk as if it had been reported alone.
    void FileProgress(std::int64_t bytes, std::int64_t chunks) {
        m_activity.fetch_add(1, std::memory_order_relaxed);
        m_fileBytes.store(bytes, std::memory_order_relaxed);
        m_fileChunks.fetch_add(chunks, std::memory_order_relaxed);
    }
    // Replaces the current-file text, then announces it (kind 13).
    void SetCurrentFile(std::string text) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_currentFile = std::move(text);
        }
        Status(kStatusCurrentFile, 0);
    }
    // Queues a text for the log, then announces it (kind 43). Texts are kept in order, so a
    // second response written before the display has read the first is not lost. A text longer
    // than the log area is cut there, at a character boundary.
    void PushResponse(std::string text) {
        CutToLogArea(text);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_responses.push_back(std::move(text));
        }
        Status(kStatusLogResponse, 0);
    }
    // The network handle a rough stop closes; null clears it (session notices 60 and 70).
    // A handle set after the run's handles were closed for good (a connection that was still
    // being made during a rough stop) is closed at once.
    void SetNetHandle(std::shared_ptr<NetHandle> handle) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_netHandle = std::move(handle);
        }
        const TransferSink& run = Run();
        if (!run.m_closedForGood.load()) return;
        std::shared_ptr<NetHandle> late;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            late = std::move(m_netHandle);
        }
        if (late) late->Close();
    }
    // The login starts: the display starts its watchdog.
    virtual void OnConnecting() = 0;
    // A file copy succeeded: it took `elapsedMs` and moved `bytes` (the size it was given).
    virtual void OnCopied(double elapsedMs, double bytes) = 0;
    // The worker thread's last report: the run ended with `error` (0 = done). Not called after
    // a rough stop.
    virtual void OnWorkerDone(int error) = 0;
    // The connection failed on a server certificate that does not verify or is not the pinned
    // one; `fingerprint` is its SHA-256 ("AB:CD:..."), which the user may choose to trust.
    virtual void OnUntrustedCertificate(const std::string& /*fingerprint*/) {}
    // The server refused the login as wrong (not for a limit on connections).
    virtual void OnLoginRefused() {}

    // --- display thread ---
    std::string CurrentFile() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_currentFile;
    }
    bool PopResponse(std::string& out) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_responses.empty()) return false;
        out = std::move(m_responses.front());
        m_responses.pop_front();
        return true;
    }
    // Takes the network handles out (this sink's and its lanes') and closes them (rough stop,
    // end of a worker). `forGood` (a rough stop): a handle set later is closed as it comes.
    void CloseNetHandle(bool forGood = false) {
        if (forGood) m_closedForGood.store(true);
        std::vector<std::shared_ptr<NetHandle>> handles;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            handles.push_back(std::move(m_netHandle));
            for (TransferSink* lane : m_lanes) {
                std::lock_guard<std::mutex> laneLock(lane->m_mutex);
                handles.push_back(std::move(lane->m_netHandle));
            }
        }
        for (const std::shared_ptr<NetHandle>& handle : handles)
            if (handle) handle->Close();
    }
    bool HasNetHandle() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_netHandle != nullptr;
    }
    // Of the file shown: the one started last by this sink or one of its lanes, or the one
    // followed since that ended.
    std::int64_t FileBytes() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return ShownLocked()->m_fileBytes.load(std::memory_order_relaxed);
    }
    std::int64_t FileChunks() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return ShownLocked()->m_fileChunks.load(std::memory_order_relaxed);
    }
    // Grows with every report: a display that sees it change knows the worker is alive.
    std::uint64_t Activity() const { return m_activity.load(std::memory_order_relaxed); }

    // A lane's discrete status, as it came (its kind 62 has already chosen the file shown).
    void RelayStatus(int kind, std::int64_t value) {
        m_activity.fetch_add(1, std::memory_order_relaxed);
        OnStatus(kind, value);
    }

    // --- lanes (lane_sink.h); attached before the lane's worker starts, detached after it ended ---
    void AttachLane(TransferSink& lane) {
        std::lock_guard<std::mutex> lock(m_mutex);
        lane.m_upstream = this;
        m_lanes.push_back(&lane);
    }
    // On the lane's thread. A lane still shown then leaves the display to a file under way;
    // with none, its last figures stay shown, as the run's own until a file starts.
    void DetachLane(TransferSink& lane) {
        std::int64_t chunks = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::erase(m_lanes, &lane);
            if (m_shown != &lane) return;
            m_shown = nullptr;
            if (!FollowNextLocked(chunks)) {
                m_fileBytes.store(lane.m_fileBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
                m_fileChunks.store(lane.m_fileChunks.load(std::memory_order_relaxed), std::memory_order_relaxed);
                return;
            }
        }
        RelayStatus(kStatusFileFollowed, chunks);
    }

protected:
    // A discrete status (every kind but 22), worker thread.
    virtual void OnStatus(int kind, std::int64_t value) = 0;

private:
    TransferSink& Run() { return m_upstream ? *m_upstream : *this; }
    const TransferSink& Run() const { return m_upstream ? *m_upstream : *this; }
    const TransferSink* ShownLocked() const { return m_shown ? m_shown : this; }  // under m_mutex
    // On the run's sink, under its m_mutex: shows the file under way that started first (its
    // far path becomes the current file); false when none is.
    bool FollowNextLocked(std::int64_t& chunks) {
        const TransferSink* next = m_inTransfer ? this : nullptr;
        for (const TransferSink* lane : m_lanes)
            if (lane->m_inTransfer && (!next || lane->m_startOrder < next->m_startOrder)) next = lane;
        if (!next) return false;
        m_shown = next;
        m_currentFile = next->m_transferPath;
        chunks = next->m_announced;
        return true;
    }

    mutable std::mutex m_mutex;
    TransferSink* m_upstream = nullptr;  // the run's sink, for a lane
    std::vector<TransferSink*> m_lanes;
    const TransferSink* m_shown = nullptr;  // whose file counters FileBytes() gives; null = this
    // The file in transfer here, under the run's m_mutex.
    bool m_inTransfer = false;
    std::int64_t m_announced = 0;    // its chunks, as kind 62 gave them
    std::uint64_t m_startOrder = 0;  // when it started, in the run's count of starts
    std::string m_transferPath;
    std::string m_startingPath;  // StartFile's path on its way to m_transferPath, worker thread
    std::uint64_t m_starts = 0;  // files started by the run's sink and its lanes, under m_mutex
    std::string m_currentFile;
    std::deque<std::string> m_responses;
    std::shared_ptr<NetHandle> m_netHandle;
    std::atomic<bool> m_closedForGood{false};
    std::atomic<std::int64_t> m_fileBytes{0};
    std::atomic<std::int64_t> m_fileChunks{0};
    std::atomic<std::uint64_t> m_activity{0};
};

}  // namespace orv
