/*
 * Rewrites the snapshot of a tree once the process-wide interval has elapsed on the steady clock,
 * which changes of the system time do not disturb.
 */
#include "snapshot_checkpoint.h"

#include "snapshot.h"

namespace orv {

namespace {
std::atomic<int> g_intervalMs{kDefaultCheckpointMs};
}

void SnapshotCheckpoint::SetInterval(int milliseconds) {
    g_intervalMs.store(milliseconds);
}
int SnapshotCheckpoint::Interval() {
    return g_intervalMs.load();
}

void SnapshotCheckpoint::Start() {
    m_last = std::chrono::steady_clock::now();
}

bool SnapshotCheckpoint::Due() const {
    const int interval = Interval();
    return interval >= 0 && std::chrono::steady_clock::now() - m_last >= std::chrono::milliseconds(interval);
}

void SnapshotCheckpoint::Reached(const memodir& root) {
    const int interval = Interval();
    if (interval < 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_last < std::chrono::milliseconds(interval)) return;
    if (!WriteSnapshotFile(m_path, root)) return;
    // The time was taken before the write, so with 5000 ms and a write of 800 ms the next save
    // falls due 4200 ms after this one ends.
    m_last = now;
    m_saves.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace orv
