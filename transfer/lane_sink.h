#pragma once
// The sink of a further worker of a run with several connections: it keeps what is its own (its
// network handle, the counters of its file in transfer) and reports everything else through the
// run's sink, so that the run has one log, one current file and one set of totals. Each log text
// goes on as a whole line, so lines of several workers interleave but never mix.

#include <string>
#include <utility>

#include "transfer_sink.h"

namespace orv {

class LaneSink final : public TransferSink {
public:
    explicit LaneSink(TransferSink& run) : m_run(run) { m_run.AttachLane(*this); }
    ~LaneSink() override { m_run.DetachLane(*this); }
    LaneSink(const LaneSink&) = delete;
    LaneSink& operator=(const LaneSink&) = delete;

    void OnConnecting() override { m_run.OnConnecting(); }
    void OnCopied(double elapsedMs, double bytes) override { m_run.OnCopied(elapsedMs, bytes); }
    void OnWorkerDone(int /*error*/) override {}  // the run's first worker ends the run

protected:
    void OnStatus(int kind, std::int64_t value) override {
        switch (kind) {
            case kStatusLogResponse: {
                // Pushed and announced on this thread: the text is the one just queued.
                std::string text;
                if (PopResponse(text)) m_run.PushResponse(std::move(text));
                break;
            }
            case kStatusCurrentFile:
                m_run.SetCurrentFile(CurrentFile());
                break;
            default:
                m_run.RelayStatus(kind, value);
                break;
        }
    }

private:
    TransferSink& m_run;
};

}  // namespace orv
