#pragma once
// A transfer dialog without a window: runs a document's stack through TransferRun with a real
// worker thread and a timer thread, collects the log, and never waits for a person (where the
// dialog would stay open for the user, it closes as cancelled). Used by the unattended run and
// by the tests.
//
// Threads: runTransfers() is called on the thread that owns the document and becomes the
// run's display thread until it returns. It returns only once the worker thread has ended, a
// worker left behind by a rough stop included, so the document is the caller's again.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "far_side.h"
#include "transfer_worker.h"
#include "ui_host.h"

namespace orv {

class TransferRun;

class HeadlessRunner : public UiHost {
public:
    explicit HeadlessRunner(std::shared_ptr<FarSideFactory> factory) : m_factory(std::move(factory)) {}

    TransferResult runTransfers(CVaskoDoc& doc, int attempts) override;
    // The same on a bare tree and stack.
    TransferResult Run(RunTarget target, int attempts);

    void showMessage(int textId) override { m_messages.push_back(textId); }
    void busyText(std::string_view /*text*/) override {}

    // Every log line of the runs so far, oldest first.
    const std::vector<std::string>& Log() const { return m_log; }
    // Texts the engine asked to show in a message box, and those of showMessage.
    const std::vector<int>& Messages() const { return m_messages; }
    // Whether the last run's worker had not ended after the waits of a rough stop (and was
    // then waited for before the run returned).
    bool LeftWorkerRunning() const { return m_leftWorker; }

    // Log lines also go to this stream (standard error for the unattended run); may be null.
    std::ostream* m_echo = nullptr;
    // Milliseconds between timer ticks.
    int m_tickMs = 1000;
    // Called on the display thread after every handled event (tests press buttons here).
    std::function<void(TransferRun&)> m_afterEvent;
    // Called with every status the display would show (kinds 13, 61, 62).
    std::function<void(int kind, std::int64_t value)> m_onStatus;

private:
    std::shared_ptr<FarSideFactory> m_factory;
    std::vector<std::string> m_log;
    std::vector<int> m_messages;
    bool m_leftWorker = false;
};

}  // namespace orv
