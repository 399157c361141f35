#pragma once
// CTransferSession: the one FTP session of the process. Created at the first FTP run and kept
// until the program ends, it carries the network time-outs of the entry being run and turns the
// client's status notices into lines of the transfer log, the connected indicator and the
// network handle a rough stop closes.
//
// Threads: the notices arrive on the worker thread (inside its network calls); SetDialog is
// called by the worker before a run and by the display thread when the dialog goes away; the
// connected indicator is read by the main window. A lock guards the dialog references.
//
// A run with several connections has one sink per connection: each far side's SetDialog adds
// its sink, and its notices go to that sink only while it is still among the dialogs.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "ftp_status.h"

namespace orv {

class AbortSwitch;
class NetHandle;
class TransferSink;

// The network handle of one FTP client: closing it makes that client's blocked calls return
// (its name lookup included), and never ends the session.
std::shared_ptr<NetHandle> ClientNetHandle(std::shared_ptr<AbortSwitch> abort);

class CTransferSession final : public FtpObserver {
public:
    static constexpr int kConnectRetries = 2;
    static constexpr int kConnectBackoffMs = 0;

    // The time-outs the FTP client takes for each connection, in milliseconds. The data receive
    // time-out is left at the client's default (0 = default).
    struct Timeouts {
        int dataSendMs = 0;
        int controlReceiveMs = 0;
        int controlSendMs = 0;
        int connectMs = 0;
        int dataReceiveMs = 0;
        int connectRetries = kConnectRetries;
        int connectBackoffMs = kConnectBackoffMs;
    };

    // The process-wide session, created on the first call with `create`; null before that.
    static CTransferSession* Get(bool create);
    // The same, shared: a far side holds the session it reports to for as long as it lives.
    static std::shared_ptr<CTransferSession> Shared(bool create);
    // At program exit: the dialog reference is cleared and the process lets go of the session;
    // it is destroyed then, or when the last far side still holding it goes.
    static void CloseAtExit();
    // 1 from a connection to a server until it is closed.
    static bool Connected() { return s_connected.load(std::memory_order_relaxed); }

    // Adds a sink notices are reported to; null clears them all (the indicator still changes).
    void SetDialog(TransferSink* sink);
    // Takes `sink` out of the dialogs (a far side that goes away).
    void ReleaseDialog(const TransferSink* sink);
    // Every time-out := `seconds` x 1000 ms (data send, control receive, control send, connect),
    // kept within the bounds of FtpTimeouts::FromSeconds: an entry's 0 (or a negative value
    // from a damaged file) gives the shortest wait, never 0 ms. The client takes every value.
    void SetTimeouts(int seconds);
    Timeouts CurrentTimeouts() const;

    void OnNotice(const FtpNoticeInfo& notice) override { Report(nullptr, notice); }
    void OnLog(std::string_view line) override { ReportLog(nullptr, line); }
    // The same for the client of one run: reported only while `origin` is still a dialog
    // (null: to the dialog set last).
    void Report(const TransferSink* origin, const FtpNoticeInfo& notice);
    void ReportLog(const TransferSink* origin, std::string_view line);

private:
    CTransferSession() = default;
    // The dialog a notice of `origin` goes to, or null; under m_mutex.
    TransferSink* DialogFor(const TransferSink* origin) const;

    static std::atomic<bool> s_connected;
    mutable std::mutex m_mutex;
    std::vector<TransferSink*> m_dialogs;
    Timeouts m_timeouts;
};

}  // namespace orv
