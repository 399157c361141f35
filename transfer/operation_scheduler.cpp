/*
 * Leases the operations of one stack to several workers, letting independent ones overtake those
 * that must wait. A worker calls Next or TryNext, carries out the lease and must then report it
 * through Done, which frees its slot and wakes the waiting workers. TakeLocked decides whether
 * anything may start at all, and TryTake picks the operation by comparing path keys. One mutex
 * guards the stack's bookkeeping and the counters, while the operations themselves run outside it.
 */
#include "operation_scheduler.h"

#include <algorithm>
#include <chrono>

#include "snapshot_checkpoint.h"
#include "tree.h"

namespace orv {

namespace {

// How far below the top an operation may be taken ahead of its turn.
constexpr int kLookAhead = 64;
constexpr auto kStopPoll = std::chrono::milliseconds(50);

// A code listed here may run beside others, so the key made by KeyOf has to cover all that it
// touches.
bool RunsBesideOthers(std::int32_t code) {
    return code == OP_CREATE_FOLDER || code == OP_REMOVE_FOLDER || code == OP_ERASE_FILE ||
           code == OP_COPY_FILE || code == OP_COPY_FILE_ALIAS;
}

// Folds A to Z alone; other bytes, those of multi-byte letters included, are compared as they are.
std::string Folded(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// `a` is `b`, or one lies below the other; the root ("") is above everything.
bool Related(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return true;
    const std::string& shorter = a.size() <= b.size() ? a : b;
    const std::string& longer = a.size() <= b.size() ? b : a;
    if (longer.compare(0, shorter.size(), shorter) != 0) return false;
    // A common beginning is not enough: "a/b" and "a/bc" are unrelated, as 'c' follows the shared
    // part, while "a/b/c" lies below "a/b".
    return longer.size() == shorter.size() || longer[shorter.size()] == '/';
}

}  // namespace

OperationScheduler::OperationScheduler(OperationStack& stack, const memodir& root,
                                       SnapshotCheckpoint* checkpoint, const std::atomic<bool>& stop)
    : m_stack(stack), m_root(root), m_checkpoint(checkpoint), m_stop(stop) {}

// The node must not be null. "Pics/A.jpg" gives the path "pics/a.jpg" and the parent "pics"; a
// name without '/' has the empty parent.
OperationScheduler::Key OperationScheduler::KeyOf(const SiteOperation& op) {
    Key key;
    key.path = Folded(op.node->m_path);
    const std::size_t slash = key.path.rfind('/');
    key.parent = slash == std::string::npos ? std::string() : key.path.substr(0, slash);
    key.folderWide = (op.code == OP_COPY_FILE || op.code == OP_COPY_FILE_ALIAS) && op.argument == SIDE_HERE;
    return key;
}

bool OperationScheduler::Depends(const Key& a, const Key& b) {
    if (Related(a.path, b.path)) return true;
    // One folder-wide side is enough: a download of "pics/a.jpg" holds back an upload of
    // "pics/b.jpg", while two uploads into "pics" may run together.
    return (a.folderWide || b.folderWide) && a.parent == b.parent;
}

bool OperationScheduler::FreeOf(const Key& key, const std::vector<Key>& overtaken) const {
    // A freed slot keeps its old key, so m_slotUsed decides which keys count.
    for (std::size_t i = 0; i < m_underWay.size(); ++i)
        if (m_slotUsed[i] && Depends(key, m_underWay[i])) return false;
    return std::none_of(overtaken.begin(), overtaken.end(), [&](const Key& k) { return Depends(key, k); });
}

bool OperationScheduler::TryTake(Lease& out) {
    std::vector<Key> overtaken;
    const int top = m_stack.Top();
    // Looks at 64 entries at most: with the top at 100, indexes 100 down to 37. Cancelled entries
    // count towards that number.
    for (int i = top; i >= 0 && top - i < kLookAhead; --i) {
        SiteOperation& entry = m_stack.At(i);
        if (!entry.node) continue;
        if (!RunsBesideOthers(entry.code)) {
            // Runs alone and is never overtaken: only from the top, once nothing is under way.
            if (i != top || m_count > 0) return false;
            out = Lease();
            out.op = m_stack.Pop();
            out.alone = true;
            if (out.op.code == OP_RENAME) {
                if (m_stack.Empty()) {
                    out.missingSecond = true;
                } else {
                    out.second = m_stack.Pop();
                    // The false result comes after both entries have left the stack. m_alone is
                    // still unset and nothing is under way, so TakeLocked looks again.
                    if (!out.second.node) return false;  // both skipped, as a cancelled entry
                }
            }
            m_alone = true;
            return true;
        }
        Key key = KeyOf(entry);
        if (!FreeOf(key, overtaken)) {
            // Entries further down must be independent of this one too, or they would run before
            // something they rely on.
            overtaken.push_back(std::move(key));
            continue;
        }
        out = Lease();
        // Copied before the entry is cleared below, so the lease keeps its node. Clearing instead
        // of removing leaves the other entries at their indexes.
        out.op = entry;
        if (i == top)
            (void)m_stack.Pop();
        else
            entry.node = nullptr;  // taken: the stack skips it from now on
        // The lowest free slot is reused, and both vectors grow together when there is none, so a
        // slot number indexes either.
        const auto free = std::find(m_slotUsed.begin(), m_slotUsed.end(), false);
        out.slot = static_cast<int>(free - m_slotUsed.begin());
        if (free == m_slotUsed.end()) {
            m_slotUsed.push_back(true);
            m_underWay.push_back(std::move(key));
        } else {
            *free = true;
            m_underWay[static_cast<std::size_t>(out.slot)] = std::move(key);
        }
        return true;
    }
    return false;
}

OperationScheduler::Take OperationScheduler::TakeLocked(Lease& out) {
    while (true) {
        if (m_halted || m_finished) return Take::Over;
        if (m_stop.load(std::memory_order_acquire)) {
            m_halted = true;
            m_changed.notify_all();
            return Take::Over;
        }
        // Done clears both flags, m_saveDue once nothing is under way. A lease that is never
        // reported would therefore keep the others waiting until a halt or a stop.
        if (m_alone || m_saveDue) return Take::Wait;
        while (!m_stack.Empty() && !m_stack.At(m_stack.Top()).node) (void)m_stack.Pop();
        if (m_stack.Empty()) {
            if (m_count > 0) return Take::Wait;  // one running alone may still add to it
            m_finished = true;
            m_changed.notify_all();
            return Take::Over;
        }
        if (TryTake(out)) {
            ++m_count;
            m_most = std::max(m_most, m_count);
            return Take::Leased;
        }
        // With nothing under way the top always goes, unless it was a rename whose second entry
        // was cancelled: both went, look again.
        if (m_count > 0) return Take::Wait;
    }
}

bool OperationScheduler::Next(Lease& out) {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        const Take take = TakeLocked(out);
        if (take != Take::Wait) return take == Take::Leased;
        // Setting the stop flag does not signal m_changed, so the wait is cut into 50 ms pieces to
        // notice it.
        m_changed.wait_for(lock, kStopPoll);
    }
}

bool OperationScheduler::TryNext(Lease& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return TakeLocked(out) == Take::Leased;
}

void OperationScheduler::Done(const Lease& lease, bool ok) {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_count;
    if (lease.alone)
        m_alone = false;
    else if (lease.slot >= 0)
        m_slotUsed[static_cast<std::size_t>(lease.slot)] = false;
    // Set before the checkpoint is considered, so a failed operation is not followed by a save.
    if (!ok) m_halted = true;
    if (m_checkpoint && !m_halted) {
        if (m_count == 0) {
            // Nothing is under way: the tree tells exactly what has been done.
            m_checkpoint->Reached(m_root);
            m_saveDue = false;
        } else if (m_checkpoint->Due()) {
            // With three operations under way when the save falls due, no new one starts; the
            // count falls to 0 and the last Done saves.
            m_saveDue = true;
        }
    }
    m_changed.notify_all();
}

// Operations under way are not interrupted, and their workers still report them through Done.
void OperationScheduler::Halt() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_halted = true;
    m_changed.notify_all();
}

bool OperationScheduler::Halted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_halted;
}

bool OperationScheduler::Over() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A stop request shows here only after a call of Next or TryNext has noticed it and set
    // m_halted.
    return m_halted || m_finished;
}

void OperationScheduler::WaitFor(int ms) {
    // The deadline is fixed once, so early wake-ups do not lengthen the wait. For 120 ms the
    // thread looks up after about 50, 100 and 120 ms; an operation that merely ends wakes it
    // without ending the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_halted && !m_finished && !m_stop.load(std::memory_order_acquire)) {
        if (m_changed.wait_until(lock, std::min(until, std::chrono::steady_clock::now() + kStopPoll)) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= until)
            return;
    }
}

int OperationScheduler::MostUnderWay() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_most;
}

}  // namespace orv
