#pragma once
// The FTP control connection: commands out, replies in, everything logged to the observer.
//
// The password given to SetSecret() is masked in every text this class logs or hands back,
// and a PASS command is logged as "PASS ****".

#include <memory>
#include <string>
#include <string_view>

#include "ftp_error.h"
#include "ftp_reply.h"
#include "ftp_status.h"
#include "socket_io.h"

namespace orv {

struct FtpTimeouts {
    int connectMs = 600000;
    int sendMs = 600000;
    int receiveMs = 600000;

    static FtpTimeouts FromSeconds(int seconds);
};

class ControlConnection {
public:
    ControlConnection(SocketApi& api, std::shared_ptr<AbortSwitch> abort, FtpObserver* observer);
    ~ControlConnection();
    ControlConnection(const ControlConnection&) = delete;
    ControlConnection& operator=(const ControlConnection&) = delete;

    void SetTimeouts(const FtpTimeouts& timeouts) { m_timeouts = timeouts; }
    const FtpTimeouts& Timeouts() const { return m_timeouts; }
    void SetSecret(std::string secret) { m_secret = std::move(secret); }

    // Resolves `host`, tries each address in turn and reads the server's greeting.
    [[nodiscard]] bool Open(const std::string& host, int port, FtpReply* greeting, FtpError* err);
    // Sends one command line; its argument must hold no CR, LF or NUL.
    [[nodiscard]] bool Send(std::string_view command, FtpError* err);
    // Reads the next complete reply.
    [[nodiscard]] bool Read(FtpReply* reply, FtpError* err);
    // Send, then Read.
    [[nodiscard]] bool Command(std::string_view command, FtpReply* reply, FtpError* err);
    // Announces and closes the connection (no QUIT: that is the client's).
    void Close();

    bool IsOpen() const { return m_socket.IsOpen(); }
    const TcpSocket& Socket() const { return m_socket; }
    SocketApi& Api() { return m_api; }
    const std::shared_ptr<AbortSwitch>& AbortSwitchOf() const { return m_abort; }
    FtpObserver* Observer() const { return m_observer; }
    // The last reply's text, for the log after a login.
    const std::string& LastReplyText() const { return m_lastReply; }

    // `text` with the secret masked.
    std::string Masked(std::string_view text) const;
    void Log(std::string_view line) const;
    void Notify(FtpNotice kind, std::string info) const;

private:
    SocketApi& m_api;
    std::shared_ptr<AbortSwitch> m_abort;
    FtpObserver* m_observer;
    FtpTimeouts m_timeouts;
    TcpSocket m_socket;
    ReplyReader m_reader;
    std::string m_pending;  // received bytes not yet part of a reply
    std::string m_lastReply;
    std::string m_secret;
};

// A command built from a verb and an argument, refused when the argument could end the line.
[[nodiscard]] bool BuildCommand(std::string_view verb, std::string_view argument, std::string* out,
                                FtpError* err);

}  // namespace orv
