#pragma once
// A run with several connections: the stack of one target carried out by up to `connections`
// workers, each with its own connection to the far side, through one OperationScheduler.
//
// The first worker connects as a lone worker would, on the run's sink; a failure there is the
// run's failure. The others connect once it has, each on a lane of the run's sink (lane_sink.h).
// A server that refuses one of them (too many connections, logins beyond a number) costs only
// that connection: it is tried again after a wait that doubles each time, while the others go on.
//
// Runs on the worker thread of the run; the further workers have their own threads, all ended
// before RunCrew returns.

#include <atomic>

#include "transfer_worker.h"

namespace orv {

class FarSideFactory;
class TransferSink;

inline constexpr int kMostConnections = 8;
// The first wait before a refused connection is tried again, and the longest.
inline constexpr int kLaneRetryFirstMs = 1000;
inline constexpr int kLaneRetryMostMs = 32000;
// "connection %s refused: the run goes on with fewer connections (next try in %s s)"
inline constexpr int kTextLaneRefused = 970;

// The connections a run of `entry` uses: its setting within 1 .. 8; local emulation uses one.
int ConnectionsFor(const ConnectionEntry& entry);

struct CrewResult {
    bool ok = false;
    int error = 0;           // the first failing worker's (0 when none said)
    int mostUnderWay = 0;    // the most operations under way at once
};

CrewResult RunCrew(const RunTarget& target, TransferSink& sink, const std::atomic<bool>& stop,
                   FarSideFactory& factory, int connections);

}  // namespace orv
