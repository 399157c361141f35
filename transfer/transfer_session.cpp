/*
 * Keeps one shared session in a static slot and passes the notices and remarks of FTP clients on
 * to the sinks registered with it. A notice first updates the connected flag, then goes, under the
 * member lock, to the sink DialogFor picks; with none it is dropped. The slot has a lock of its
 * own, apart from the one that guards the sinks and time-outs. Sinks are held as bare pointers, so
 * each must be taken out before it is destroyed.
 */
#include "transfer_session.h"

#include <memory>
#include <string>

#include "ftp_control.h"
#include "socket_io.h"
#include "transfer_sink.h"

namespace orv {

namespace {

std::mutex g_sessionMutex;
// Returns a reference so that callers can fill or empty the slot in place; they hold
// g_sessionMutex while they use it.
std::shared_ptr<CTransferSession>& SessionSlot() {
    static std::shared_ptr<CTransferSession> session;
    return session;
}

// The handle a rough stop closes: aborting it ends the blocked socket calls of one connection,
// never the session.
class AbortHandle final : public NetHandle {
public:
    explicit AbortHandle(std::shared_ptr<AbortSwitch> abort) : m_abort(std::move(abort)) {}
    void Close() override {
        if (m_abort) m_abort->Abort();
    }

private:
    std::shared_ptr<AbortSwitch> m_abort;
};

constexpr int kTextNoticeClosing = 169;
constexpr int kTextNoticeClosed = 170;

}  // namespace

std::atomic<bool> CTransferSession::s_connected{false};

std::shared_ptr<NetHandle> ClientNetHandle(std::shared_ptr<AbortSwitch> abort) {
    return std::make_shared<AbortHandle>(std::move(abort));
}

// The bare pointer carries no share: it stays valid only while the slot or another holder keeps
// the session.
CTransferSession* CTransferSession::Get(bool create) {
    return Shared(create).get();
}

std::shared_ptr<CTransferSession> CTransferSession::Shared(bool create) {
    std::lock_guard<std::mutex> lock(g_sessionMutex);
    std::shared_ptr<CTransferSession>& slot = SessionSlot();
    // The constructor is private, so make_shared could not call it; new works here, inside a
    // member.
    if (!slot && create) slot.reset(new CTransferSession());
    return slot;
}

void CTransferSession::CloseAtExit() {
    std::shared_ptr<CTransferSession> last;
    {
        std::lock_guard<std::mutex> lock(g_sessionMutex);
        // Moving the session out leaves the slot empty, so that the dialogs are cleared, and the
        // session perhaps destroyed, after the slot's lock is released.
        last = std::move(SessionSlot());
    }
    if (last) last->SetDialog(nullptr);
}

void CTransferSession::SetDialog(TransferSink* sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!sink) {
        m_dialogs.clear();
        return;
    }
    // A sink set again moves to the back without a duplicate, and so becomes the one that notices
    // without an origin reach.
    std::erase(m_dialogs, sink);
    m_dialogs.push_back(sink);
}

void CTransferSession::ReleaseDialog(const TransferSink* sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::erase(m_dialogs, sink);
}

TransferSink* CTransferSession::DialogFor(const TransferSink* origin) const {
    if (m_dialogs.empty()) return nullptr;
    if (!origin) return m_dialogs.back();
    for (TransferSink* sink : m_dialogs)
        if (sink == origin) return sink;
    // An origin no longer listed gets nothing, not the latest dialog. It is only compared by
    // address, never dereferenced, so it may already be gone.
    return nullptr;
}

void CTransferSession::SetTimeouts(int seconds) {
    const int ms = FtpTimeouts::FromSeconds(seconds).connectMs;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timeouts.dataSendMs = ms;
    m_timeouts.controlReceiveMs = ms;
    m_timeouts.controlSendMs = ms;
    m_timeouts.connectMs = ms;
    m_timeouts.connectRetries = kConnectRetries;
    m_timeouts.connectBackoffMs = kConnectBackoffMs;
}

CTransferSession::Timeouts CTransferSession::CurrentTimeouts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timeouts;
}

void CTransferSession::Report(const TransferSink* origin, const FtpNoticeInfo& notice) {
    // Done before the sink is looked up, so the indicator follows the connection even when no
    // dialog is left.
    switch (notice.kind) {
        case FtpNotice::ResolvingName:
        case FtpNotice::NameResolved:
        case FtpNotice::ConnectingToServer:
            s_connected.store(false, std::memory_order_relaxed);
            break;
        case FtpNotice::ConnectedToServer:
            s_connected.store(true, std::memory_order_relaxed);
            break;
        case FtpNotice::ConnectionClosed:
            s_connected.store(false, std::memory_order_relaxed);
            break;
        default:
            break;
    }
    // Held across the calls into the sink, so ReleaseDialog cannot return while a notice is still
    // using it. A sink must therefore not call back into SetDialog or ReleaseDialog from these
    // calls: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(m_mutex);
    TransferSink* dialog = DialogFor(origin);
    if (!dialog) return;
    switch (notice.kind) {
        case FtpNotice::ResolvingName:
        case FtpNotice::NameResolved:
        case FtpNotice::ConnectingToServer:
        case FtpNotice::ConnectedToServer:
            dialog->PushResponse(NoticeText(notice));
            break;
        case FtpNotice::ClosingConnection:
            dialog->Status(kStatusLogText, kTextNoticeClosing);
            break;
        case FtpNotice::ConnectionClosed:
            dialog->Status(kStatusLogText, kTextNoticeClosed);
            break;
        case FtpNotice::HandleCreated:
            dialog->SetNetHandle(std::make_shared<AbortHandle>(notice.handle));
            break;
        case FtpNotice::HandleClosing:
            dialog->SetNetHandle(nullptr);
            break;
    }
}

void CTransferSession::ReportLog(const TransferSink* origin, std::string_view line) {
    // The conversation itself stays out of the transfer log; the client's own remarks (such as
    // a switch to passive mode) go in.
    if (line.size() >= 2 && (line.substr(0, 2) == "> " || line.substr(0, 2) == "< ")) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (TransferSink* dialog = DialogFor(origin)) dialog->PushResponse(std::string(line));
}

}  // namespace orv
