#include "transfer_crew.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "connection_entry.h"
#include "lane_sink.h"
#include "operation_scheduler.h"
#include "texts.h"
#include "transfer_sink.h"

namespace orv {

int ConnectionsFor(const ConnectionEntry& entry) {
    if (entry.serverUrl.size() == 1) return 1;
    return std::clamp(entry.options.connections, 1, kMostConnections);
}

namespace {

struct LaneEnd {
    bool ok = true;  // a lane that never connected spoils nothing
    int error = 0;
    int unchanged = 0;  // files left unsent, their bytes being those last sent
    // The server's clock offset as this lane measured it, when that changed its copy of the entry.
    std::optional<std::int64_t> clockOffset;
};

LaneEnd LaneFailed(int error = 0) {
    LaneEnd end;
    end.ok = false;
    end.error = error;
    return end;
}

// What a lane's copy of the entry learnt of the server's clock since `before`.
std::optional<std::int64_t> NewClockOffset(const EntryOptions& before, const EntryOptions& now) {
    if (!now.clockOffsetKnown) return std::nullopt;
    if (before.clockOffsetKnown && before.clockOffsetSeconds == now.clockOffsetSeconds) return std::nullopt;
    return now.clockOffsetSeconds;
}

// One further worker: connects, waiting longer after each refusal, then takes its share.
// It works on its own copy of the entry as the first connection left it (TLS seen, pin, clock
// offset): only the first connection writes the run's entry, which the run saves afterwards
// (a clock offset that only a lane measured is handed over when the lanes have ended).
LaneEnd RunLane(int number, const RunTarget& target, const ConnectionEntry& entryAtStart, TransferSink& runSink,
                const std::atomic<bool>& stop, FarSideFactory& factory, OperationScheduler& ops) {
    ConnectionEntry entry = entryAtStart;
    const RunTarget laneTarget{entry, target.rules, target.root, target.stack, target.checkpoint, target.sent};
    int waitMs = kLaneRetryFirstMs;
    while (!ops.Over() && !stop.load(std::memory_order_acquire)) {
        {
            LaneSink sink(runSink);
            CTransferWorker worker(laneTarget, sink, stop, factory);
            if (worker.Connect()) {
                if (worker.StopCheck()) return LaneFailed();
                LaneEnd end;
                end.ok = worker.Operate(ops);
                end.error = worker.Error();
                end.unchanged = worker.UnchangedFiles();
                end.clockOffset = NewClockOffset(entryAtStart.options, entry.options);
                return end;
            }
            if (worker.Stopped() || stop.load(std::memory_order_acquire)) return LaneFailed();
            const std::string line = FormatText(LoadText(kTextLaneRefused), std::to_string(number));
            sink.PushResponse(FormatText(line, std::to_string(waitMs / 1000)));
        }
        ops.WaitFor(waitMs);
        waitMs = std::min(waitMs * 2, kLaneRetryMostMs);
    }
    return {};
}

}  // namespace

CrewResult RunCrew(const RunTarget& target, TransferSink& sink, const std::atomic<bool>& stop,
                   FarSideFactory& factory, int connections) {
    CrewResult result;
    OperationScheduler ops(target.stack, target.root, target.checkpoint, stop);
    CTransferWorker first(target, sink, stop, factory);
    if (!first.Connect() || first.StopCheck()) {
        result.error = first.Error();
        return result;
    }
    // Taken before the lanes start; the first connection goes on writing target.entry.
    const ConnectionEntry entryAtStart = target.entry;
    std::vector<LaneEnd> ends(static_cast<std::size_t>(std::max(0, connections - 1)));
    std::vector<std::thread> lanes;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        lanes.emplace_back([&, i] {
            (void)pthread_setname_np(pthread_self(), "orv-lane");
            try {
                ends[i] = RunLane(static_cast<int>(i) + 2, target, entryAtStart, sink, stop, factory, ops);
            } catch (const std::exception& e) {
                sink.PushResponse(e.what());
                ends[i] = LaneFailed(kErrorOperation);
                ops.Halt();
            }
        });
    }
    bool ok = false;
    try {
        ok = first.Operate(ops);
        result.error = first.Error();
    } catch (...) {
        ops.Halt();
        for (std::thread& lane : lanes) lane.join();
        throw;
    }
    if (!ok) ops.Halt();
    for (std::thread& lane : lanes) lane.join();
    int unchanged = first.UnchangedFiles();
    for (const LaneEnd& end : ends) unchanged += end.unchanged;
    LogUnchangedCount(sink, unchanged);
    // The offset is measured by the first file a connection sends; when only lanes sent, the
    // run's entry learns it from the first lane that measured it.
    if (!NewClockOffset(entryAtStart.options, target.entry.options)) {
        for (const LaneEnd& end : ends) {
            if (!end.clockOffset) continue;
            target.entry.options.clockOffsetKnown = true;
            target.entry.options.clockOffsetSeconds = *end.clockOffset;
            break;
        }
    }
    for (const LaneEnd& end : ends) {
        if (end.ok) continue;
        ok = false;
        if (result.error == 0) result.error = end.error;
    }
    result.ok = ok;
    result.mostUnderWay = ops.MostUnderWay();
    return result;
}

}  // namespace orv
