#pragma once
// The content digest of a copy, computed beside the copy: a large piece is digested on a thread
// of the hasher's own while the copy moves the next one, so a big file costs its transfer rather
// than its transfer plus its digest. Small pieces are digested at once (a thread hand-over
// would cost more than they do). Pieces are digested in the order given, one at a time.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "content_hash.h"

namespace orv {

class BackgroundHasher {
public:
    // Pieces of at least this many bytes go to the thread.
    static constexpr std::size_t kBackgroundBytes = 64 * 1024;

    BackgroundHasher() = default;
    ~BackgroundHasher();
    BackgroundHasher(const BackgroundHasher&) = delete;
    BackgroundHasher& operator=(const BackgroundHasher&) = delete;

    // As ContentHasher's: Add copies what it keeps, so the caller may reuse its buffer at once.
    void Reset();
    void Add(std::string_view bytes);
    [[nodiscard]] bool Finish(ContentDigest& out);

private:
    void WaitIdle(std::unique_lock<std::mutex>& lock);
    void Run();

    ContentHasher m_hasher;  // the thread's while m_busy, the caller's otherwise
    std::string m_piece;     // the piece the thread digests
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_thread;  // started by the first large piece
};

}  // namespace orv
