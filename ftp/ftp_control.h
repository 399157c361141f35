#pragma once
// The FTP control connection: commands out, replies in, everything logged to the observer.
//
// A secret (the password) goes out through SecretCommand only: it is logged as "PASS ****", and
// where the server's reply to it quotes the command or the secret, that is masked in the log
// and in the reply handed back. No other text is searched for it, so a short or common-word
// password never garbles ordinary replies.

#include <memory>
#include <string>
#include <string_view>

#include "ftp_error.h"
#include "ftp_reply.h"
#include "ftp_status.h"
#include "socket_io.h"

namespace orv {

struct FtpTimeouts {
    static constexpr int kShortestMs = 1000;  // a wait of 0 ms would fail at random
    static constexpr int kLongestMs = 2000000000;

    int connectMs = 600000;
    int sendMs = 600000;
    int receiveMs = 600000;

    // Each time-out `seconds` x 1,000 ms, kept within kShortestMs..kLongestMs.
    static FtpTimeouts FromSeconds(int seconds);
    // Every time-out kept within kShortestMs..kLongestMs.
    FtpTimeouts Clamped() const;
};

class ControlConnection {
public:
    ControlConnection(SocketApi& api, std::shared_ptr<AbortSwitch> abort, FtpObserver* observer);
    ~ControlConnection();
    ControlConnection(const ControlConnection&) = delete;
    ControlConnection& operator=(const ControlConnection&) = delete;

    // Kept within the bounds of FtpTimeouts: no wait is ever 0 ms.
    void SetTimeouts(const FtpTimeouts& timeouts) { m_timeouts = timeouts.Clamped(); }
    const FtpTimeouts& Timeouts() const { return m_timeouts; }

    // Resolves `host`, tries each address in turn and reads the server's greeting; with
    // `implicitTls`, the connection is in TLS before the greeting (the certificate is judged
    // by the caller).
    [[nodiscard]] bool Open(const std::string& host, int port, FtpReply* greeting, FtpError* err,
                            const TlsContext* implicitTls = nullptr);
    // TLS from here on (after the server's 234 to AUTH TLS).
    [[nodiscard]] bool StartTls(const TlsContext& context, FtpError* err);
    // Sends one command line; its argument must hold no CR, LF or NUL.
    [[nodiscard]] bool Send(std::string_view command, FtpError* err);
    // Reads the next complete reply.
    [[nodiscard]] bool Read(FtpReply* reply, FtpError* err);
    // Send, then Read.
    [[nodiscard]] bool Command(std::string_view command, FtpReply* reply, FtpError* err);
    // "VERB secret", then its reply, the secret masked as the header says.
    [[nodiscard]] bool SecretCommand(std::string_view verb, std::string_view secret, FtpReply* reply,
                                     FtpError* err);
    // Announces and closes the connection (no QUIT: that is the client's).
    void Close();

    bool IsOpen() const { return m_socket.IsOpen(); }
    const TcpSocket& Socket() const { return m_socket; }
    // The host as the user gave it: what the server's certificate must name.
    const std::string& Host() const { return m_host; }
    SocketApi& Api() { return m_api; }
    const std::shared_ptr<AbortSwitch>& AbortSwitchOf() const { return m_abort; }
    FtpObserver* Observer() const { return m_observer; }
    // The last reply's text, for the log after a login.
    const std::string& LastReplyText() const { return m_lastReply; }

    void Log(std::string_view line) const;
    void Notify(FtpNotice kind, std::string info) const;

private:
    SocketApi& m_api;
    std::shared_ptr<AbortSwitch> m_abort;
    FtpObserver* m_observer;
    FtpTimeouts m_timeouts;
    TcpSocket m_socket;
    std::string m_host;
    ReplyReader m_reader;
    std::string m_pending;  // received bytes not yet part of a reply
    std::string m_lastReply;
    // While a SecretCommand waits for its reply: what that reply may quote.
    std::string_view m_quotedVerb;
    std::string_view m_quotedSecret;
};

// `text` with every quotation of "VERB secret" (verb in any case) and every quoted secret
// ('secret', "secret") masked as "****"; the rest of the text as it was.
std::string MaskQuotedSecret(std::string_view text, std::string_view verb, std::string_view secret);

// A command built from a verb and an argument, refused when the argument could end the line.
[[nodiscard]] bool BuildCommand(std::string_view verb, std::string_view argument, std::string* out,
                                FtpError* err);

}  // namespace orv
