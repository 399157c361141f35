#pragma once
// Saves the snapshot of a tree while a long transfer run goes on, so that a run killed half-way
// (or a power cut) does not send again what it had already sent: every few seconds of work, the
// tree as it stands is written to the snapshot file, atomically.
//
// Threads: Reached() is called by the transfer worker between two operations, on the worker
// thread, which owns the tree for the whole run; the save therefore reads a tree nobody else
// touches. Start() is called by the document's thread before the run begins.

#include <atomic>
#include <chrono>
#include <string>

namespace orv {

class memodir;

inline constexpr int kDefaultCheckpointMs = 5000;

class SnapshotCheckpoint {
public:
    explicit SnapshotCheckpoint(std::string snapshotPath) : m_path(std::move(snapshotPath)) {}

    // Milliseconds of work between two saves for every checkpoint of the process (0 = after
    // every operation, below 0 = never). Set once from the command line, before any run.
    static void SetInterval(int milliseconds);
    static int Interval();

    // A run begins now: the first save falls due one interval later.
    void Start();
    // Worker thread: writes the snapshot of `root` when the interval has passed since the last
    // save (or since Start). A failed write is tried again at the next operation.
    void Reached(const memodir& root);
    // True when Reached would write now.
    bool Due() const;
    // Saves made since construction (for the tests and the log).
    int Saves() const { return m_saves.load(std::memory_order_relaxed); }

private:
    std::string m_path;
    std::chrono::steady_clock::time_point m_last{};
    std::atomic<int> m_saves{0};
};

}  // namespace orv
