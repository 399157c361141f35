#pragma once
// The data connection of one transfer or listing.
//
// Active mode listens on the control connection's own local address (port picked by the
// kernel) and sends PORT (IPv4) or EPRT (IPv6). The listening socket is opened once and kept for
// the session: a port search per file costs the kernel more and more as the closed connections
// of earlier files pile up in TIME_WAIT. Only a connection from the server's address, made after
// the data command's preparation, is taken: whatever waits in the queue before PORT is sent
// (a stray, or a late connection of an earlier transfer) is dropped first. Passive mode asks EPSV first and PASV when EPSV is refused, and always connects to
// the control connection's peer: the address inside a PASV reply is ignored, so a server cannot
// send the client to another host.

#include "ftp_control.h"
#include "socket_io.h"

namespace orv {

// What the client remembers between data connections of one session.
struct DataModeState {
    bool passive = false;
    bool epsvRefused = false;
    // Active mode: the session's listening socket, the control connection's local host it was
    // opened on, and the PORT/EPRT command that names it.
    TcpSocket listener;
    std::string listenerHost;
    std::string portCommand;

    // A new session, a failure or passive mode: the next active transfer listens afresh.
    void CloseListener();
};

class DataConnection {
public:
    DataConnection(ControlConnection& control, DataModeState& state);

    // Before the data command. On failure `activeFailed` says the server refused the active
    // mode (a reason to try passive), as opposed to a broken control connection.
    [[nodiscard]] bool Prepare(bool* activeFailed, FtpError* err);
    // After the 1xx reply: active mode waits for the server's connection.
    [[nodiscard]] bool Establish(bool* activeFailed, FtpError* err);

    bool Passive() const { return m_passive; }
    TcpSocket& Socket() { return m_data; }
    TcpSocket TakeSocket() { return std::move(m_data); }
    // After a failure: the data socket and the listening one go (a connection the server makes
    // late then finds nobody).
    void Close();

private:
    bool PreparePassive(FtpError* err);
    bool PrepareActive(bool* activeFailed, FtpError* err);
    bool OpenListener(bool* activeFailed, FtpError* err);
    void DropWaiting();

    ControlConnection& m_control;
    DataModeState& m_state;
    bool m_passive = false;
    TcpSocket m_data;
};

// The port of a 227 or 229 reply; false when the reply holds none.
[[nodiscard]] bool ParsePasvPort(std::string_view replyText, int* port);
[[nodiscard]] bool ParseEpsvPort(std::string_view replyText, int* port);

}  // namespace orv
