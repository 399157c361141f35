/*
 * Opens the data connection of one transfer in two steps around the data command: Prepare runs
 * before it, Establish after the server's first reply. Passive mode connects inside Prepare, so
 * Establish has nothing left to do; active mode listens and sends its command in Prepare, then
 * takes the server's connection in Establish. The listening socket, its command and the note that
 * EPSV was refused live in the shared DataModeState and so outlast a single transfer. Two parsers
 * pull the port out of the server's passive replies.
 */
#include "ftp_data.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace orv {

bool ParsePasvPort(std::string_view text, int* port) {
    // "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)", brackets optional.
    const auto open = text.find('(');
    // Without a bracket the scan starts after the four characters of "227 ", or the code itself
    // would be read as the first number.
    std::size_t i = open == std::string_view::npos ? std::min<std::size_t>(4, text.size()) : open + 1;
    auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    while (i < text.size() && !digit(i)) ++i;
    int numbers[6] = {};
    for (int k = 0; k < 6; ++k) {
        if (!digit(i)) return false;
        int value = 0;
        while (digit(i)) {
            // The bound is checked after each digit, so a long run of digits is refused before
            // `value` can overflow.
            value = value * 10 + (text[i++] - '0');
            if (value > 255) return false;
        }
        numbers[k] = value;
        if (k < 5) {
            if (i >= text.size() || text[i] != ',') return false;
            ++i;
        }
    }
    *port = numbers[4] * 256 + numbers[5];
    // "(10,0,0,5,195,80)" gives 195 * 256 + 80 = 50000. The first four numbers must be well formed
    // but are not used; port 0 is refused.
    return *port > 0;
}

bool ParseEpsvPort(std::string_view text, int* port) {
    // "229 Entering Extended Passive Mode (|||port|)": the character after '(' is the delimiter.
    const auto open = text.find('(');
    // Four characters must follow the bracket, because they are indexed below: three delimiters
    // and the first one of the port.
    if (open == std::string_view::npos || open + 5 > text.size()) return false;
    const char d = text[open + 1];
    if (text[open + 2] != d || text[open + 3] != d) return false;
    int value = 0;
    std::size_t i = open + 4;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 65535) return false;
    }
    // "(|||50000|)" passes; a missing closing delimiter, an empty port or port 0 does not.
    if (i >= text.size() || text[i] != d || value == 0) return false;
    *port = value;
    return true;
}

// The three fields go together: OpenListener trusts the stored command as long as the socket is
// open and the host matches.
void DataModeState::CloseListener() {
    listener.Close();
    listenerHost.clear();
    portCommand.clear();
}

DataConnection::DataConnection(ControlConnection& control, DataModeState& state)
    : m_control(control), m_state(state), m_data(&control.Api(), control.AbortSwitchOf()) {}

void DataConnection::Close() {
    m_state.CloseListener();
    m_data.Close();
}

bool DataConnection::Prepare(bool* activeFailed, FtpError* err) {
    *activeFailed = false;
    // Copied, so that Establish follows the mode prepared here even if the session's mode changes
    // in between.
    m_passive = m_state.passive;
    return m_passive ? PreparePassive(err) : PrepareActive(activeFailed, err);
}

bool DataConnection::PreparePassive(FtpError* err) {
    SocketAddress peer;
    if (!m_control.Socket().PeerAddress(&peer)) return Fail(err, FtpErrorKind::Closed, "not connected");
    FtpReply reply;
    int port = 0;
    if (!m_state.epsvRefused) {
        if (!m_control.Command("EPSV", &reply, err)) return false;
        if (reply.code == 229 && ParseEpsvPort(reply.text, &port)) {
            peer.SetPort(port);
            return m_data.Connect(peer, m_control.Timeouts().connectMs, err);
        }
        // PASV can name only an IPv4 address, so on IPv6 there is nothing to fall back to.
        if (peer.Family() == AF_INET6) return Fail(err, FtpErrorKind::Reply, reply.text, reply.code);
        // Also reached by a 229 whose port cannot be read. Later transfers that share this state
        // go straight to PASV.
        m_state.epsvRefused = true;
    }
    if (!m_control.Command("PASV", &reply, err)) return false;
    if (reply.code != 227 || !ParsePasvPort(reply.text, &port))
        return Fail(err, FtpErrorKind::Reply, reply.text, reply.code);
    peer.SetPort(port);
    return m_data.Connect(peer, m_control.Timeouts().connectMs, err);
}

bool DataConnection::OpenListener(bool* activeFailed, FtpError* err) {
    SocketAddress local;
    if (!m_control.Socket().LocalAddress(&local)) return Fail(err, FtpErrorKind::Closed, "not connected");
    // The stored command names the old local address, so a control connection from another one
    // needs a new listener.
    if (m_state.listener.IsOpen() && m_state.listenerHost == local.Host()) return true;
    m_state.CloseListener();
    m_state.listener = TcpSocket(&m_control.Api(), m_control.AbortSwitchOf());
    if (!m_state.listener.Listen(local, err)) {
        *activeFailed = true;
        return false;
    }
    SocketAddress bound;
    // The kernel picks the port, so the socket has to be asked for it before the command can be
    // built.
    if (!m_state.listener.LocalAddress(&bound)) {
        m_state.CloseListener();
        *activeFailed = true;
        return Fail(err, FtpErrorKind::System, "cannot read the listening address");
    }
    if (bound.Family() == AF_INET) {
        std::string host = bound.Host();
        for (char& c : host) {
            if (c == '.') c = ',';
        }
        // Port 50000 is written as "195,80": 50000 / 256 and 50000 % 256.
        m_state.portCommand = "PORT " + host + "," + std::to_string(bound.Port() / 256) + "," +
                              std::to_string(bound.Port() % 256);
    } else {
        m_state.portCommand = "EPRT |2|" + bound.Host() + "|" + std::to_string(bound.Port()) + "|";
    }
    m_state.listenerHost = local.Host();
    return true;
}

void DataConnection::DropWaiting() {
    for (;;) {
        TcpSocket waiting;
        FtpError none;
        if (!m_state.listener.Accept(0, &waiting, nullptr, &none)) return;
    }
}

bool DataConnection::PrepareActive(bool* activeFailed, FtpError* err) {
    if (!OpenListener(activeFailed, err)) return false;
    // Connections made before this transfer's PORT belong to no transfer of ours.
    DropWaiting();
    FtpReply reply;
    if (!m_control.Command(m_state.portCommand, &reply, err)) return false;
    if (!reply.Positive()) {
        // The next active attempt then opens a new port instead of repeating the refused command.
        m_state.CloseListener();
        *activeFailed = true;
        return Fail(err, FtpErrorKind::Reply, reply.text, reply.code);
    }
    return true;
}

bool DataConnection::Establish(bool* activeFailed, FtpError* err) {
    *activeFailed = false;
    if (m_passive) return true;
    SocketAddress server;
    if (!m_control.Socket().PeerAddress(&server)) return Fail(err, FtpErrorKind::Closed, "not connected");
    // One time-out for the whole wait: connections from elsewhere do not prolong it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_control.Timeouts().connectMs);
    for (;;) {
        SocketAddress from;
        FtpError acceptError;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        // `left` falls below 0 once the deadline has passed, hence the lower bound.
        if (!m_state.listener.Accept(static_cast<int>(std::max<long long>(left, 0)), &m_data, &from,
                                     &acceptError)) {
            // The listener goes on every failure, but only a time-out is reported as active mode
            // failing. The local `acceptError` lets the kind be read even when `err` is null.
            m_state.CloseListener();
            *activeFailed = acceptError.kind == FtpErrorKind::Timeout;
            if (err) *err = acceptError;
            return false;
        }
        if (from.Host() == server.Host()) return true;
        m_data.Close();  // someone else found the port
    }
}

}  // namespace orv
