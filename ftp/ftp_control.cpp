/*
 * Runs the exchange of commands and replies over one socket. Open resolves the host, connects and
 * reads the greeting; Command then sends a line and reads one reply, and SecretCommand does the
 * same while masking the secret. Received bytes gather in m_pending and ReplyReader takes them
 * from there, so what follows one reply waits for the next Read. Close may be called again on a
 * closed connection, and it clears what is left of the old stream.
 */
#include "ftp_control.h"

#include <algorithm>

#include "host_lookup.h"
#include "texts.h"
#include "tls_login.h"

namespace orv {

namespace {

constexpr std::string_view kMask = "****";

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// `prefix` must be in capitals: only `s` is folded, so "pass" as a prefix would not even match
// "pass".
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

namespace {

int ClampMs(long long ms) {
    return static_cast<int>(std::clamp<long long>(ms, FtpTimeouts::kShortestMs, FtpTimeouts::kLongestMs));
}

}  // namespace

FtpTimeouts FtpTimeouts::FromSeconds(int seconds) {
    // The product is formed in long long, since 3000000 seconds would give 3000000000 ms, more
    // than a 32-bit int holds. The clamp then brings it into range.
    const int ms = ClampMs(static_cast<long long>(seconds) * 1000);
    return {ms, ms, ms};
}

FtpTimeouts FtpTimeouts::Clamped() const {
    return {ClampMs(connectMs), ClampMs(sendMs), ClampMs(receiveMs)};
}

std::string MaskQuotedSecret(std::string_view text, std::string_view verb, std::string_view secret) {
    // An empty secret would match after any "PASS " and between any two adjacent quotes, and put
    // masks where nothing was quoted.
    if (secret.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        // "PASS secret", the verb not the end of a longer word.
        if (!verb.empty() && (i == 0 || !IsLetter(text[i - 1])) && StartsWithNoCase(rest, verb)) {
            std::size_t j = verb.size();
            while (j < rest.size() && rest[j] == ' ') ++j;
            // At least one blank must part the verb from the secret. In "530 PASS abc" the match
            // starts at 4, j is 5, "PASS ****" is written and i moves to 12, just after the
            // secret.
            if (j > verb.size() && rest.substr(j, secret.size()) == secret) {
                out.append(rest.substr(0, j)).append(kMask);
                i += j + secret.size();
                continue;
            }
        }
        // 'secret' or "secret".
        const char c = text[i];
        // The size is checked first so that the closing quote can be read: with "abc" at least 5
        // characters must remain, and the quote is at index 4.
        if ((c == '\'' || c == '"') && rest.size() >= secret.size() + 2 &&
            rest.substr(1, secret.size()) == secret && rest[secret.size() + 1] == c) {
            out.push_back(c);
            out.append(kMask);
            out.push_back(c);
            i += secret.size() + 2;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

bool BuildCommand(std::string_view verb, std::string_view argument, std::string* out, FtpError* err) {
    // A line break inside the argument would end the command early, and the server would read the
    // rest as another command. `*out` is left alone on refusal.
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

ControlConnection::ControlConnection(SocketApi& api, std::shared_ptr<AbortSwitch> abort,
                                     FtpObserver* observer)
    : m_api(api), m_abort(std::move(abort)), m_observer(observer), m_socket(&api, m_abort) {}

ControlConnection::~ControlConnection() {
    Close();
}

void ControlConnection::Log(std::string_view line) const {
    if (m_observer) m_observer->OnLog(line);
}

void ControlConnection::Notify(FtpNotice kind, std::string info) const {
    if (!m_observer) return;
    FtpNoticeInfo notice;
    notice.kind = kind;
    notice.info = std::move(info);
    // This notice alone carries the abort switch, which lets the observer stop the connection from
    // then on.
    if (kind == FtpNotice::HandleCreated) notice.handle = m_abort;
    m_observer->OnNotice(notice);
}

bool ControlConnection::Open(const std::string& host, int port, FtpReply* greeting, FtpError* err,
                             const TlsContext* implicitTls) {
    Close();
    m_host = host;
    Notify(FtpNotice::ResolvingName, host);
    std::vector<SocketAddress> addresses;
    if (!ResolveHost(m_api, host, port, m_timeouts.connectMs, m_abort.get(), &addresses, err)) return false;
    Notify(FtpNotice::NameResolved, addresses.front().Host());
    Notify(FtpNotice::HandleCreated, {});
    FtpError last;
    for (const SocketAddress& address : addresses) {
        Notify(FtpNotice::ConnectingToServer, address.ToString());
        if (m_socket.Connect(address, m_timeouts.connectMs, &last)) {
            Notify(FtpNotice::ConnectedToServer, address.ToString());
            m_socket.SetNoDelay();  // commands are single small writes that wait for a reply
            m_reader.Reset();
            m_pending.clear();
            // From here on a failure ends Open: the remaining addresses are tried only when
            // connecting itself fails, not after a failed handshake or greeting.
            if (implicitTls && !m_socket.StartTls(*implicitTls, host, nullptr, m_timeouts.connectMs, err)) {
                Close();
                return false;
            }
            // 120 means "ready in a while": the real greeting follows.
            bool read = Read(greeting, err);
            while (read && greeting->code == 120) read = Read(greeting, err);
            if (!read) {
                Close();
                return false;
            }
            if (!greeting->Positive()) {
                const std::string text = greeting->text;
                Close();
                return Fail(err, FtpErrorKind::Reply, text, greeting->code);
            }
            return true;
        }
        // An abort is meant for the whole call, so the next address is not tried.
        if (last.kind == FtpErrorKind::Aborted) break;
    }
    // No socket is open here, so Close would return without a word; this notice has to be sent
    // here to match HandleCreated.
    Notify(FtpNotice::HandleClosing, {});
    if (err) *err = last;
    return false;
}

bool ControlConnection::StartTls(const TlsContext& context, FtpError* err) {
    // Bytes after the 234 came before the handshake, in plain text: never read them as replies.
    if (!m_pending.empty()) {
        Close();
        return Fail(err, FtpErrorKind::Protocol, LoadText(kTextTlsInjected));
    }
    if (m_socket.StartTls(context, m_host, nullptr, m_timeouts.connectMs, err)) return true;
    Close();
    return false;
}

bool ControlConnection::Send(std::string_view command, FtpError* err) {
    // A password sent without SecretCommand still stays out of the log.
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
        // Kept bytes come first: one receive may bring two replies, say 150 and 226, and waiting
        // for more data would then stall until the time-out.
        if (!m_pending.empty()) {
            std::string_view data = m_pending;
            const auto status = m_reader.Feed(data, reply, &problem);
            // Feed moves `data` past what it used. With 30 bytes pending and 10 left over, the
            // first 20 are erased.
            m_pending.erase(0, m_pending.size() - data.size());
            if (status == ReplyReader::Status::Reply) {
                // Masked before the text is kept and logged, so a server that quotes the password
                // back puts it in neither place.
                if (!m_quotedSecret.empty())
                    reply->text = MaskQuotedSecret(reply->text, m_quotedVerb, m_quotedSecret);
                m_lastReply = reply->text;
                Log("< " + reply->text);
                return true;
            }
            if (status == ReplyReader::Status::Error) {
                // After a malformed reply it is not known where the next one begins, so the
                // connection cannot be used further.
                Close();
                if (!m_quotedSecret.empty())
                    problem = MaskQuotedSecret(problem, m_quotedVerb, m_quotedSecret);
                return Fail(err, FtpErrorKind::Protocol, problem);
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

bool ControlConnection::SecretCommand(std::string_view verb, std::string_view secret, FtpReply* reply,
                                      FtpError* err) {
    std::string line;
    if (!BuildCommand(verb, secret, &line, err)) return false;
    // The line is logged here with a mask and sent without Send, which would log any verb but PASS
    // together with its secret.
    Log(std::string("> ").append(verb).append(secret.empty() ? "" : " ****"));
    line.append("\r\n");
    if (!m_socket.SendAll(line.data(), line.size(), m_timeouts.sendMs, err)) return false;
    m_quotedVerb = verb;
    m_quotedSecret = secret;
    const bool ok = Read(reply, err);
    // Cleared whether or not the read succeeded, so the secret is not looked for in later replies.
    m_quotedVerb = {};
    m_quotedSecret = {};
    return ok;
}

void ControlConnection::Close() {
    // Makes a second call harmless and keeps the closing notices to one set per connection.
    if (!m_socket.IsOpen()) return;
    Notify(FtpNotice::ClosingConnection, {});
    m_socket.Close();
    Notify(FtpNotice::ConnectionClosed, {});
    Notify(FtpNotice::HandleClosing, {});
    // Left-over bytes or a half-read reply would otherwise be taken for the start of the next
    // server's greeting.
    m_pending.clear();
    m_reader.Reset();
}

}  // namespace orv
