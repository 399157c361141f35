#include "background_hasher.h"

namespace orv {

BackgroundHasher::~BackgroundHasher() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void BackgroundHasher::WaitIdle(std::unique_lock<std::mutex>& lock) {
    m_changed.wait(lock, [this] { return !m_busy; });
}

void BackgroundHasher::Reset() {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitIdle(lock);
    m_hasher.Reset();
}

void BackgroundHasher::Add(std::string_view bytes) {
    if (bytes.empty()) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitIdle(lock);
    if (bytes.size() < kBackgroundBytes) {
        m_hasher.Add(bytes);
        return;
    }
    m_piece.assign(bytes.data(), bytes.size());
    m_busy = true;
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    lock.unlock();
    m_changed.notify_all();
}

bool BackgroundHasher::Finish(ContentDigest& out) {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitIdle(lock);
    return m_hasher.Finish(out);
}

void BackgroundHasher::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_busy || m_quit; });
        if (m_quit && !m_busy) return;
        // The caller waits for m_busy to drop before it touches the hasher or the piece again.
        lock.unlock();
        m_hasher.Add(m_piece);
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

}  // namespace orv
