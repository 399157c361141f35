#pragma once
// Reads directory listings ahead of a scan on a few worker threads.
//
// A listing is pure data, so reading one early changes nothing but when the disk is asked. The
// scan stays on its own thread and asks for each listing in its usual order; one that a worker
// has read (or is reading) is handed over, any other is read there and then. The workers start
// with the first Ahead call and are joined by the destructor: none outlives the object.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "local_fs.h"

namespace orv::localfs {

class DirPrefetcher {
public:
    // `workers` == 0 reads nothing ahead (List then only lists).
    explicit DirPrefetcher(int workers);
    ~DirPrefetcher();
    DirPrefetcher(const DirPrefetcher&) = delete;
    DirPrefetcher& operator=(const DirPrefetcher&) = delete;

    // Workers for this machine: a few, leaving one core to the scan; 0 on a single core.
    static int DefaultWorkers();

    // Queues directories to be read, the first of `paths` to be needed first, ahead of any
    // queued before (a depth-first scan needs a folder's subfolders before its siblings).
    // Called by the scan's thread only, like List.
    void Ahead(const std::vector<std::string>& paths);
    // What ListDirectory(path, out) gives, read ahead when it was queued.
    [[nodiscard]] bool List(const std::string& path, DirListing& out);

private:
    struct Job {
        std::string path;
        bool started = false;  // by a worker, or taken back by List
        bool done = false;
        bool ok = false;
        DirListing listing;
    };
    void Work();

    const int m_workerCount;
    std::mutex m_mutex;
    std::condition_variable m_wake;                                // workers: a job was queued, or stop
    std::condition_variable m_finished;                            // List: a worker finished a job
    std::deque<std::shared_ptr<Job>> m_queue;                      // next needed first
    std::unordered_map<std::string, std::shared_ptr<Job>> m_jobs;  // not yet handed over
    bool m_stop = false;
    bool m_started = false;  // scan's thread only
    std::vector<std::thread> m_threads;
};

}  // namespace orv::localfs
