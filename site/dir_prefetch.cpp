/*
 * Shares jobs between the scan's thread and the workers under one mutex. Ahead enters each job in
 * both a queue and a map; workers take from the queue's front, while List looks up the map by
 * path. Whichever side sets started first reads the directory, with the lock released.
 */
#include "dir_prefetch.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace orv::localfs {

DirPrefetcher::DirPrefetcher(int workers) : m_workerCount(std::max(workers, 0)) {}

DirPrefetcher::~DirPrefetcher() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so that a worker about to wait cannot miss the wake-up.
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

int DirPrefetcher::DefaultWorkers() {
    // More readers than this only queue up on the same directory caches.
    constexpr int kMaxWorkers = 4;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // 8 cores give 4 workers; an unknown count, reported as 0, gives none.
    return std::clamp(cores - 1, 0, kMaxWorkers);
}

void DirPrefetcher::Ahead(const std::vector<std::string>& paths) {
    if (m_workerCount == 0 || paths.empty()) return;
    {
        std::lock_guard lock(m_mutex);
        // Pushed to the front in reverse: for {a, b}, b goes in first and a ends up ahead of it.
        for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
            // A path not yet handed over keeps its job and its place in the queue.
            if (m_jobs.count(*path)) continue;
            auto job = std::make_shared<Job>();
            job->path = *path;
            m_jobs.emplace(*path, job);
            m_queue.push_front(std::move(job));
        }
    }
    if (!m_started) {
        m_started = true;
        m_threads.reserve(static_cast<std::size_t>(m_workerCount));
        try {
            for (int i = 0; i < m_workerCount; ++i) m_threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Fewer workers, or none: List reads whatever no worker has started.
        }
    }
    m_wake.notify_all();
}

bool DirPrefetcher::List(const std::string& path, DirListing& out) {
    std::unique_lock lock(m_mutex);
    const auto found = m_jobs.find(path);
    if (found == m_jobs.end()) {
        lock.unlock();
        return ListDirectory(path, out);
    }
    const std::shared_ptr<Job> job = found->second;
    // Each result is handed over once; the shared pointer keeps the job alive for the worker or
    // the queue.
    m_jobs.erase(found);
    if (!job->started) {
        // Still queued: reading it here is sooner than waiting; the worker that meets it skips it.
        job->started = true;
        lock.unlock();
        return ListDirectory(path, out);
    }
    m_finished.wait(lock, [&] { return job->done; });
    out = std::move(job->listing);
    return job->ok;
}

void DirPrefetcher::Work() {
    pthread_setname_np(pthread_self(), "orv-scan-ahead");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_stop) return;
        const std::shared_ptr<Job> job = std::move(m_queue.front());
        m_queue.pop_front();
        // List took this job back but left it in the queue.
        if (job->started) continue;
        job->started = true;
        lock.unlock();
        DirListing listing;
        const bool ok = ListDirectory(job->path, listing);
        lock.lock();
        job->listing = std::move(listing);
        job->ok = ok;
        job->done = true;
        m_finished.notify_all();
    }
}

}  // namespace orv::localfs
