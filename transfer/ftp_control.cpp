/*
 * Runs the command and reply dialogue of one FTP connection. Open resolves the host, connects to
 * the first address that answers and reads the greeting; after that Command pairs one Send with
 * one Read. Received bytes collect in a buffer that outlives each Read, since one receive may
 * carry more than one reply. Log lines and reply texts pass through Masked before they leave.
 */
#include "ftp_control.h"

namespace orv {

namespace {

constexpr std::size_t kMinMaskedSecret = 3;  // shorter secrets would mask ordinary letters

// Only `s` is raised to upper case, so `prefix` must be given in capitals.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

FtpTimeouts FtpTimeouts::FromSeconds(int seconds) {
    // The upper limit keeps the product within an int: 2000000 seconds give 2000000000 ms. Zero or
    // less becomes one second.
    const int ms = seconds <= 0 ? 1000 : (seconds > 2000000 ? 2000000000 : seconds * 1000);
    return {ms, ms, ms};
}

// A line break in the argument would end the command early and make the rest a second one. On
// refusal `out` is untouched; an empty argument adds no trailing space.
bool BuildCommand(std::string_view verb, std::string_view argument, std::string* out, FtpError* err) {
    for (char c : argument) {
        if (c == '\r' || c == '\n' || c == '\0')
            return Fail(err, FtpErrorKind::BadArgument, "a name holds a line break or NUL");
    }
    out->assign(verb);
    if (!argument.empty()) {
        out->push_back(' ');
        out->append(argument);
    }
    return true;
}

// The socket is built from m_abort, not from the moved-from parameter; this relies on m_abort
// being declared before m_socket.
ControlConnection::ControlConnection(SocketApi& api, std::shared_ptr<AbortSwitch> abort,
                                     FtpObserver* observer)
    : m_api(api), m_abort(std::move(abort)), m_observer(observer), m_socket(&api, m_abort) {}

// Closing still sends notices, so the observer must outlive this object.
ControlConnection::~ControlConnection() {
    Close();
}

std::string ControlConnection::Masked(std::string_view text) const {
    std::string out(text);
    if (m_secret.size() < kMinMaskedSecret) return out;
    // The search resumes after the four stars, so a secret made of stars cannot match its own
    // replacement forever.
    for (auto at = out.find(m_secret); at != std::string::npos; at = out.find(m_secret, at + 4))
        out.replace(at, m_secret.size(), "****");
    return out;
}

void ControlConnection::Log(std::string_view line) const {
    if (m_observer) m_observer->OnLog(Masked(line));
}

void ControlConnection::Notify(FtpNotice kind, std::string info) const {
    if (!m_observer) return;
    FtpNoticeInfo notice;
    notice.kind = kind;
    notice.info = std::move(info);
    // Only this notice carries the abort switch; Open sends it before the first connection
    // attempt.
    if (kind == FtpNotice::HandleCreated) notice.handle = m_abort;
    m_observer->OnNotice(notice);
}

bool ControlConnection::Open(const std::string& host, int port, FtpReply* greeting, FtpError* err) {
    Close();
    Notify(FtpNotice::ResolvingName, host);
    std::vector<SocketAddress> addresses;
    if (!ResolveHost(m_api, host, port, &addresses, err)) return false;
    Notify(FtpNotice::NameResolved, addresses.front().Host());
    Notify(FtpNotice::HandleCreated, {});
    FtpError last;
    for (const SocketAddress& address : addresses) {
        Notify(FtpNotice::ConnectingToServer, address.ToString());
        if (m_socket.Connect(address, m_timeouts.connectMs, &last)) {
            Notify(FtpNotice::ConnectedToServer, address.ToString());
            m_socket.SetNoDelay();  // commands are single small writes that wait for a reply
            // Close() returns early when the socket is already closed, so leftovers of an earlier
            // connection are dropped here as well.
            m_reader.Reset();
            m_pending.clear();
            // 120 means "ready in a while": the real greeting follows.
            bool read = Read(greeting, err);
            while (read && greeting->code == 120) read = Read(greeting, err);
            if (!read) {
                Close();
                return false;
            }
            // A refusal in the greeting ends Open; the remaining addresses are tried only when
            // connecting fails.
            if (!greeting->Positive()) {
                const std::string text = Masked(greeting->text);
                Close();
                return Fail(err, FtpErrorKind::Reply, text, greeting->code);
            }
            return true;
        }
        // An abort ends the whole attempt; for other errors the next address is tried, and the
        // last error is the one reported.
        if (last.kind == FtpErrorKind::Aborted) break;
    }
    Notify(FtpNotice::HandleClosing, {});
    if (err) *err = last;
    return false;
}

bool ControlConnection::Send(std::string_view command, FtpError* err) {
    // Hidden by verb, because Masked leaves secrets under three characters as they are.
    if (StartsWithNoCase(command, "PASS ")) {
        Log("> PASS ****");
    } else {
        Log(std::string("> ").append(command));
    }
    std::string line(command);
    line.append("\r\n");
    return m_socket.SendAll(line.data(), line.size(), m_timeouts.sendMs, err);
}

bool ControlConnection::Read(FtpReply* reply, FtpError* err) {
    std::string problem;
    for (;;) {
        if (!m_pending.empty()) {
            std::string_view data = m_pending;
            const auto status = m_reader.Feed(data, reply, &problem);
            // Feed shortens `data` to what it did not use: with 30 bytes pending and 10 left over,
            // the first 20 go and the 10 wait for the next reply.
            m_pending.erase(0, m_pending.size() - data.size());
            if (status == ReplyReader::Status::Reply) {
                reply->text = Masked(reply->text);
                m_lastReply = reply->text;
                Log("< " + reply->text);
                return true;
            }
            if (status == ReplyReader::Status::Error) {
                // After a malformed reply the start of the next one is unknown, so the connection
                // cannot go on.
                Close();
                return Fail(err, FtpErrorKind::Protocol, Masked(problem));
            }
        }
        char buffer[4096];
        const long n = m_socket.Receive(buffer, sizeof buffer, m_timeouts.receiveMs, err);
        if (n < 0) return false;
        if (n == 0) return Fail(err, FtpErrorKind::Closed, "the server closed the connection");
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

bool ControlConnection::Command(std::string_view command, FtpReply* reply, FtpError* err) {
    return Send(command, err) && Read(reply, err);
}

void ControlConnection::Close() {
    // Makes repeated calls harmless and keeps the closing notices to one set per open socket.
    if (!m_socket.IsOpen()) return;
    Notify(FtpNotice::ClosingConnection, {});
    m_socket.Close();
    Notify(FtpNotice::ConnectionClosed, {});
    Notify(FtpNotice::HandleClosing, {});
    m_pending.clear();
    m_reader.Reset();
}

}  // namespace orv
