/*
 * Runs a document's transfers to their end without a window. The thread that calls Run pumps a
 * task queue; a second thread posts timer ticks into it and the run is given the same queue for
 * its own events, so queued tasks are executed one after another on the caller's thread. Log lines
 * and messages go straight into the runner's own vectors and so gather over several runs. Once the
 * run waits for a person, the tasks already due are run and the run is cancelled.
 */
#include "headless_runner.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <thread>
#include <utility>

#include "document_target.h"
#include "transfer_run.h"
#include "vasko_doc.h"

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;

// The display thread's event queue: tasks run in the order they fall due.
class TaskQueue final : public RunPoster {
public:
    void Post(std::function<void()> task, int delayMs) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The counter breaks ties between equal due times, so tasks posted for the same moment run
        // in the order they were posted.
        m_tasks.emplace(std::make_pair(Clock::now() + std::chrono::milliseconds(delayMs), m_next++),
                        std::move(task));
        m_cv.notify_all();
    }
    // Waits until a task is due (or `limit` passes) and returns it; an empty function if none.
    std::function<void()> Next(Clock::duration limit) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const Clock::time_point until = Clock::now() + limit;
        while (true) {
            // A due task is looked for before the limit is checked, so a limit of zero still takes
            // a task that is already due, or returns at once.
            const Clock::time_point now = Clock::now();
            if (!m_tasks.empty() && m_tasks.begin()->first.first <= now) {
                // Moved out and erased under the lock but run by the caller after its release, so
                // a task may itself post.
                std::function<void()> task = std::move(m_tasks.begin()->second);
                m_tasks.erase(m_tasks.begin());
                return task;
            }
            if (now >= until) return {};
            Clock::time_point wake = until;
            // Sleeps no longer than until the earliest task. Post wakes it through m_cv, and the
            // wake time is then worked out anew.
            if (!m_tasks.empty() && m_tasks.begin()->first.first < wake) wake = m_tasks.begin()->first.first;
            m_cv.wait_until(lock, wake);
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::multimap<std::pair<Clock::time_point, unsigned long>, std::function<void()>> m_tasks;
    unsigned long m_next = 0;
};

class Display final : public RunDisplay {
public:
    Display(std::vector<std::string>& log, std::vector<int>& messages, std::ostream* echo,
            std::function<void(int, std::int64_t)> onStatus)
        : m_log(log), m_messages(messages), m_echo(echo), m_onStatus(std::move(onStatus)) {}

    void AppendLog(const std::string& line) override {
        m_log.push_back(line);
        if (m_echo) *m_echo << line << '\n';
    }
    void ShowMessage(int textId) override { m_messages.push_back(textId); }
    bool StartTimer() override { return true; }
    void StopTimer() override {}
    void Close(bool /*ok*/) override {}
    void ShowStatus(int kind, std::int64_t value) override {
        if (m_onStatus) m_onStatus(kind, value);
    }

private:
    std::vector<std::string>& m_log;
    std::vector<int>& m_messages;
    std::ostream* m_echo;
    std::function<void(int, std::int64_t)> m_onStatus;
};

// Posts a tick with the real elapsed time every `intervalMs` until destroyed.
class Ticker {
public:
    Ticker(TaskQueue& queue, TransferRun& run, int intervalMs)
        : m_thread([this, &queue, &run, intervalMs] {
              Clock::time_point last = Clock::now();
              std::unique_lock<std::mutex> lock(m_mutex);
              while (!m_cv.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return m_end; })) {
                  const Clock::time_point now = Clock::now();
                  // Measured, not assumed: with an interval of 1000 ms and a wake-up after 1004 ms
                  // the tick carries 1004.
                  const int elapsed = static_cast<int>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
                  last = now;
                  queue.Post([&run, elapsed] { run.Tick(elapsed); }, 0);
              }
          }) {}
    ~Ticker() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_end = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_end = false;
    // Declared last, so the mutex, the condition and m_end exist before the thread that uses them
    // starts.
    std::thread m_thread;
};

}  // namespace

TransferResult HeadlessRunner::runTransfers(CVaskoDoc& doc, int attempts) {
    if (!doc.Root()) return {};
    return Run(DocumentTarget(doc), attempts);
}

TransferResult HeadlessRunner::Run(RunTarget target, int attempts) {
    TaskQueue queue;
    Display display(m_log, m_messages, m_echo, m_onStatus);
    TransferResult result;
    {
        TransferRun run(target, attempts, display, queue, m_factory);
        // Destroyed before the run, while the queue outlives both. Ticks still queued by then are
        // dropped unexecuted, so their reference to the run is not used after its end.
        Ticker ticker(queue, run, m_tickMs);
        run.Open();
        while (!run.Closed()) {
            if (run.Waiting()) {
                // What the stopped or failed worker reported before it ended still goes to the log.
                while (std::function<void()> task = queue.Next(Clock::duration::zero())) task();
                run.Cancel();  // nobody is there to read the log: close as the user would
                break;
            }
            // The 100 ms limit brings the loop back to test Closed and Waiting even when no task
            // arrives.
            if (std::function<void()> task = queue.Next(std::chrono::milliseconds(100))) {
                task();
                if (m_afterEvent) m_afterEvent(run);
            }
        }
        result.ok = run.Succeeded();
        result.totalTime = run.TotalTime();
        result.totalBytes = run.TotalBytes();
        result.errorCode = run.LastError();
        result.conflicts = run.Conflicts();
        if (!result.ok) result.untrustedCertificate = run.UntrustedCertificate();
        m_leftWorker = run.LeftWorker();
    }
    return result;
}

}  // namespace orv
