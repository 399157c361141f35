/*
 * Digests pieces in order, either on the caller's thread or through a queue emptied by one worker.
 * Add picks the way, and Run digests with the mutex released. Reset and Finish wait for idleness
 * before they touch the hasher. One condition variable signals new pieces, finished pieces and
 * quitting.
 */
#include "background_hasher.h"

namespace orv {

BackgroundHasher::~BackgroundHasher() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    // Run heeds m_quit only once the queue is empty, so pieces still queued are digested before
    // the join returns.
    if (m_thread.joinable()) m_thread.join();
}

void BackgroundHasher::WaitIdle(std::unique_lock<std::mutex>& lock) {
    m_changed.wait(lock, [this] { return Idle(); });
}

void BackgroundHasher::Reset() {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitIdle(lock);
    m_hasher.Reset();
}

void BackgroundHasher::Add(std::string_view bytes) {
    if (bytes.empty()) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // A small piece goes straight in only when idle; otherwise it must queue behind the earlier
    // ones to keep the order.
    if (bytes.size() < kBackgroundBytes && Idle()) {
        m_hasher.Add(bytes);
        return;
    }
    // The zero test lets in a piece larger than the whole limit, which would otherwise wait for
    // ever.
    m_changed.wait(lock, [this, &bytes] {
        return m_queuedBytes == 0 || m_queuedBytes + bytes.size() <= kMaxQueuedBytes;
    });
    std::string piece;
    if (!m_spare.empty()) {
        piece = std::move(m_spare.back());
        m_spare.pop_back();
    }
    piece.assign(bytes.data(), bytes.size());
    m_queuedBytes += piece.size();
    m_queue.push_back(std::move(piece));
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    lock.unlock();
    m_changed.notify_all();
}

bool BackgroundHasher::Finish(ContentDigest& out) {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitIdle(lock);
    m_spare.clear();  // a worker between copies holds no buffers
    return m_hasher.Finish(out);
}

void BackgroundHasher::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_quit; });
        if (m_queue.empty()) return;  // quit, with nothing left
        std::string piece = std::move(m_queue.front());
        m_queue.pop_front();
        m_working = true;
        // Nobody else touches the hasher until the queue is empty and m_working is false.
        lock.unlock();
        m_hasher.Add(piece);
        lock.lock();
        m_working = false;
        // Subtracted only after digesting, so the limit also covers the piece in work. The size
        // must be read before the move below.
        m_queuedBytes -= piece.size();
        m_spare.push_back(std::move(piece));
        m_changed.notify_all();
    }
}

}  // namespace orv
