#pragma once
// The content digest of a copy, computed beside the copy: large pieces are digested on a thread
// of the hasher's own while the copy moves the next ones, so a big file costs its transfer
// rather than its transfer plus its digest. Up to kMaxQueuedBytes wait for the thread, so a
// copy never waits on every hand-over for the thread to be scheduled. Small pieces are digested
// at once when nothing waits (a hand-over would cost more than they do). Pieces are digested in
// the order given.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "content_hash.h"

namespace orv {

class BackgroundHasher {
public:
    // Pieces of at least this many bytes go to the thread.
    static constexpr std::size_t kBackgroundBytes = 64 * 1024;
    // A piece that would queue more than this waits for the thread to catch up.
    static constexpr std::size_t kMaxQueuedBytes = 8 << 20;

    BackgroundHasher() = default;
    ~BackgroundHasher();
    BackgroundHasher(const BackgroundHasher&) = delete;
    BackgroundHasher& operator=(const BackgroundHasher&) = delete;

    // As ContentHasher's: Add copies what it keeps, so the caller may reuse its buffer at once.
    void Reset();
    void Add(std::string_view bytes);
    [[nodiscard]] bool Finish(ContentDigest& out);

private:
    bool Idle() const { return m_queue.empty() && !m_working; }
    void WaitIdle(std::unique_lock<std::mutex>& lock);
    void Run();

    ContentHasher m_hasher;           // the thread's unless Idle()
    std::deque<std::string> m_queue;  // pieces the thread has still to digest, oldest first
    std::size_t m_queuedBytes = 0;
    std::vector<std::string> m_spare;  // buffers of digested pieces, for the next ones
    bool m_working = false;            // the thread digests a piece taken from the queue
    bool m_quit = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;  // started by the first large piece
};

}  // namespace orv
