#pragma once
// Hands the operations of a stack to the workers of one run, several under way at once, in an
// order that keeps what every operation relies on.
//
// Operations are taken from the top, as a single worker would pop them. An operation may start
// ahead of its turn only when it is independent of every operation before it that has not ended
// (those under way and those it overtakes): two operations depend on each other when one's path
// is the other's or lies below it (a folder is created before what goes into it, its contents go
// before it is removed), letters compared without regard to case. A download also rescans its
// folder, so it depends on everything else in that folder. Every other code (rename, listings,
// information requests, the engine's own codes) runs alone: after all operations under way have
// ended, and nothing overtakes it. While one runs alone, the stack and the tree are its own.
//
// The snapshot is saved only when no operation is under way, so it never holds the half of one:
// once a save is due, no further operation starts until those under way have ended.
//
// A failed operation, or a stop, halts the run: nothing further starts, and the workers end as
// their operations under way end. A worker's cut connection thus costs only its own operation;
// the next attempt goes on with the stack.
//
// All members are thread-safe.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "site_operation.h"

namespace orv {

class SnapshotCheckpoint;
class memodir;

class OperationScheduler {
public:
    struct Lease {
        SiteOperation op;
        SiteOperation second;       // the new name's entry of a rename
        bool missingSecond = false; // a rename with nothing under it: the operation fails
        bool alone = false;         // runs with no other operation under way
        int slot = -1;
    };

    // The worker lanes poll `stop` while they wait.
    OperationScheduler(OperationStack& stack, const memodir& root, SnapshotCheckpoint* checkpoint,
                       const std::atomic<bool>& stop);

    // Waits until an operation may start and leases it; false when none will: the stack is done
    // (and nothing is under way that could add to it), the run halted, or a stop was asked for.
    bool Next(Lease& out);
    // As Next, without waiting: false also when nothing may start yet.
    bool TryNext(Lease& out);
    // The leased operation has ended. `ok` false halts the run. After the last operation under
    // way of a run still going, the snapshot is saved when its time has come.
    void Done(const Lease& lease, bool ok);
    // Nothing further starts.
    void Halt();
    bool Halted() const;
    // True once Next has said the stack is done, or the run halted.
    bool Over() const;
    // Waits up to `ms` milliseconds, or until the run is over or a stop was asked for.
    void WaitFor(int ms);
    // The most operations that were under way at once (for the tests).
    int MostUnderWay() const;

private:
    struct Key {
        std::string path;    // letters folded
        std::string parent;  // of `path`
        bool folderWide = false;
    };
    static Key KeyOf(const SiteOperation& op);
    static bool Depends(const Key& a, const Key& b);
    enum class Take { Leased, Wait, Over };
    Take TakeLocked(Lease& out);  // under m_mutex
    bool TryTake(Lease& out);
    bool FreeOf(const Key& key, const std::vector<Key>& overtaken) const;

    OperationStack& m_stack;
    const memodir& m_root;
    SnapshotCheckpoint* m_checkpoint;
    const std::atomic<bool>& m_stop;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Key> m_underWay;  // by slot; an empty `parent` with folderWide false and no path = free
    std::vector<bool> m_slotUsed;
    int m_count = 0;       // operations under way
    bool m_alone = false;  // the one under way runs alone
    bool m_saveDue = false;
    bool m_halted = false;
    bool m_finished = false;
    int m_most = 0;
};

}  // namespace orv
