/*
 * Turns client operations into commands on the control connection and judges the reply codes.
 * Connect comes first and sets up TLS where asked; Login follows and fills in m_features and
 * m_unixSystem, which later choices rest on. Transfers and listings share OpenData, which prepares
 * a data connection, sends the command and hands back the connected socket; ReadListing drains it,
 * while Open wraps it in an FtpTransfer. Replies are matched to commands only by their order, so
 * the closing reply of a started transfer has to be read, or the next command would take it for
 * its own.
 */
#include "ftp_client.h"

#include "login_refusal.h"
#include "texts.h"

namespace orv {

namespace {

// `upperPrefix` must be in capitals, as only `s` is folded. The folding covers ASCII letters alone
// and does not depend on the locale.
bool StartsWithNoCase(std::string_view s, std::string_view upperPrefix) {
    if (s.size() < upperPrefix.size()) return false;
    for (std::size_t i = 0; i < upperPrefix.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upperPrefix[i]) return false;
    }
    return true;
}

// The code goes along with the text because List and Lookup decide by it whether to fall back or
// to give up.
bool ReplyError(const FtpReply& reply, FtpError* err) {
    return Fail(err, FtpErrorKind::Reply, reply.text, reply.code);
}

// One log line per listing for the lines it could not use, so that a missing entry has a reason.
void LogSkippedLines(const ControlConnection& control, std::size_t skipped) {
    if (skipped > 0) control.Log(FormatText(LoadText(kTextListingLinesSkipped), std::to_string(skipped)));
}

// Trailing slashes go first, so "/a/b/" gives "b". A lone "/" is left standing by the loop and
// gives an empty name.
std::string_view LastPart(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// `*path` is written only once the closing quote is found; without an opening or a closing quote
// the result is false and `*path` keeps its value.
bool ParsePwdReply(std::string_view text, std::string* path) {
    const auto open = text.find('"');
    if (open == std::string_view::npos) return false;
    std::string out;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '"') {
            // Two quotes in a row stand for one quote in the name. The second is stepped over
            // here, or it would be taken for the closing one.
            if (i + 1 < text.size() && text[i + 1] == '"') {
                out.push_back('"');
                ++i;
                continue;
            }
            *path = std::move(out);
            return true;
        }
        out.push_back(text[i]);
    }
    return false;
}

// m_control is given m_abort, so m_abort must stay declared before it in the class: members are
// initialised in the order of declaration.
FtpClient::FtpClient(FtpObserver* observer, SocketApi& api)
    : m_abort(std::make_shared<AbortSwitch>()), m_control(api, m_abort, observer) {}

FtpClient::~FtpClient() {
    m_control.Close();
}

bool FtpClient::Connect(const FtpServerAddress& server, FtpError* err) {
    m_control.Close();
    m_mode.CloseListener();
    // An abort that ended an earlier connection is over; one that came before the first
    // connection is a stop asked for in advance, and stays.
    if (m_connectedBefore) m_abort->Reset();
    m_connectedBefore = true;
    // What an earlier server said about itself must not be applied to this one. With m_type at -1
    // the first SetType sends TYPE whatever was set before.
    m_features = {};
    m_type = -1;
    m_unixSystem = false;
    m_systemReply.clear();
    m_tls = {};
    const bool tls = server.implicitTls || m_tlsOptions.mode != FtpTlsMode::Plain;
    // The context is made before the control connection is opened, so a failure here costs no
    // connection. Once made it is kept for later calls.
    if (tls && !m_tlsContext && !(m_tlsContext = TlsContext::Make(err))) return false;
    FtpReply greeting;
    // With implicit TLS the handshake comes before the greeting, so Open needs the context itself.
    // In the other case it gets null and StartTls negotiates after the greeting.
    if (!m_control.Open(server.host, server.port, &greeting, err, server.implicitTls ? m_tlsContext.get() : nullptr))
        return false;
    return StartTls(server, err);
}

bool FtpClient::StartTls(const FtpServerAddress& server, FtpError* err) {
    // The handshake has already taken place inside Open; what is left is to judge its outcome.
    if (server.implicitTls) {
        FtpTlsOptions options = m_tlsOptions;
        // Implicit TLS is asked for by the address itself.
        options.mode = FtpTlsMode::Required;
        return JudgeImplicit(m_control, options, &m_tls, err);
    }
    // Plain FTP makes no context: nothing to secure.
    if (!m_tlsContext) {
        m_tls = {};
        return true;
    }
    return SecureControl(m_control, *m_tlsContext, m_tlsOptions, &m_tls, err);
}

// Sends one command and checks its reply. An `expected` of 0 takes any positive reply; another
// value must match exactly, as with RNFR, whose 350 asks for a second command and is not a final
// success. `reply` must not be null, since it is read after the command.
bool FtpClient::Simple(std::string_view verb, std::string_view argument, int expected, FtpReply* reply,
                       FtpError* err) {
    std::string command;
    if (!BuildCommand(verb, argument, &command, err)) return false;
    if (!m_control.Command(command, reply, err)) return false;
    if (expected == 0 ? !reply->Positive() : reply->code != expected) return ReplyError(*reply, err);
    return true;
}

bool FtpClient::Login(std::string_view user, std::string_view password, FtpError* err) {
    std::string command;
    if (!BuildCommand("USER", user, &command, err)) return false;
    FtpReply reply;
    if (!m_control.Command(command, &reply, err)) return false;
    if (reply.code == 331) {
        // Anonymous servers may log in at USER already (230), so PASS only when asked for.
        if (!m_control.SecretCommand("PASS", password, &reply, err)) return false;
    }
    if (!reply.Positive()) {
        (void)ReplyError(reply, err);
        // Only a 530 that ConnectionLimitText does not recognise counts as a refused login; a full
        // server says nothing about the user or the password.
        if (err) err->loginRefused = reply.code == 530 && !ConnectionLimitText(reply.text);
        return false;
    }
    m_loginReply = reply.text;
    // With the control connection in TLS, the data connections never go in plain text.
    if (m_tls.on && !ProtectData(m_control, err)) return false;
    // Both give false only when the exchange itself fails, not when the server refuses FEAT or
    // SYST, so a server that knows neither can still be used.
    return ReadFeatures(err) && ReadSystem(err);
}

bool FtpClient::ReadSystem(FtpError* err) {
    FtpReply reply;
    if (!m_control.Command("SYST", &reply, err)) return false;
    // A refusal only means the system is not known: text then goes in ASCII type, as it always did.
    if (!reply.Positive()) return true;
    m_systemReply = std::string(reply.LastLineArgument());
    // Both the code and the name must fit: another positive code keeps the text in m_systemReply
    // but leaves the flag false.
    m_unixSystem = reply.code == 215 && StartsWithNoCase(m_systemReply, "UNIX");
    return true;
}

bool FtpClient::ReadFeatures(FtpError* err) {
    FtpReply reply;
    if (!m_control.Command("FEAT", &reply, err)) return false;
    m_features = {};
    // With any other code all flags stay false, and List and Lookup then work through LIST.
    if (reply.code == 211) {
        std::string_view text = reply.text;
        while (!text.empty()) {
            const auto nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            // The last line has no line feed after it, so the whole rest is removed; that is what
            // ends the loop.
            text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
            // Features stand on lines that begin with a blank, such as " SIZE"; the opening and
            // closing lines of the reply do not and are passed over.
            if (line.empty() || line.front() != ' ') continue;
            line.remove_prefix(1);
            if (StartsWithNoCase(line, "MLST")) m_features.mlst = true;
            if (StartsWithNoCase(line, "EPSV")) m_features.epsv = true;
            if (StartsWithNoCase(line, "UTF8")) m_features.utf8 = true;
            if (StartsWithNoCase(line, "REST STREAM")) m_features.restStream = true;
            if (StartsWithNoCase(line, "SIZE")) m_features.size = true;
            if (StartsWithNoCase(line, "MDTM")) m_features.mdtm = true;
        }
    }
    if (m_features.utf8) {
        // Names travel as UTF-8 bytes whatever the answer; the option only asks for it.
        if (!m_control.Command("OPTS UTF8 ON", &reply, err)) return false;
    }
    return true;
}

bool FtpClient::ChangeDir(std::string_view path, FtpError* err) {
    FtpReply reply;
    return Simple("CWD", path, 0, &reply, err);
}

bool FtpClient::PrintDir(std::string* path, FtpError* err) {
    FtpReply reply;
    if (!Simple("PWD", {}, 257, &reply, err)) return false;
    if (!ParsePwdReply(reply.LastLineArgument(), path)) return Fail(err, FtpErrorKind::Protocol, reply.text);
    return true;
}

bool FtpClient::MakeDir(std::string_view path, FtpError* err) {
    FtpReply reply;
    return Simple("MKD", path, 0, &reply, err);
}

bool FtpClient::RemoveDir(std::string_view path, FtpError* err) {
    FtpReply reply;
    return Simple("RMD", path, 0, &reply, err);
}

bool FtpClient::Delete(std::string_view path, FtpError* err) {
    FtpReply reply;
    return Simple("DELE", path, 0, &reply, err);
}

bool FtpClient::Rename(std::string_view from, std::string_view to, FtpError* err) {
    FtpReply reply;
    std::string second;
    // The second command is built before RNFR is sent, so a bad target name is refused while the
    // server is not yet waiting for RNTO.
    if (!BuildCommand("RNTO", to, &second, err)) return false;
    if (!Simple("RNFR", from, 350, &reply, err)) return false;
    if (!m_control.Command(second, &reply, err)) return false;
    return reply.Positive() || ReplyError(reply, err);
}

bool FtpClient::SetType(TransferType type, FtpError* err) {
    // The type lasts for the session, so TYPE is sent only on a change. m_type is set after the
    // server has agreed; a refusal leaves the earlier value standing.
    if (m_type == static_cast<int>(type)) return true;
    FtpReply reply;
    if (!Simple("TYPE", type == TransferType::Ascii ? "A" : "I", 0, &reply, err)) return false;
    m_type = static_cast<int>(type);
    return true;
}

bool FtpClient::ModificationTime(std::string_view path, std::int64_t* seconds, FtpError* err) {
    FtpReply reply;
    if (!Simple("MDTM", path, 213, &reply, err)) return false;
    if (!ParseFtpTimestamp(reply.LastLineArgument(), seconds))
        return Fail(err, FtpErrorKind::Protocol, reply.text);
    return true;
}

bool FtpClient::Size(std::string_view path, std::int64_t* size, FtpError* err) {
    if (!SetType(TransferType::Binary, err)) return false;
    FtpReply reply;
    if (!Simple("SIZE", path, 213, &reply, err)) return false;
    if (!ParseDecimal(reply.LastLineArgument(), size)) return Fail(err, FtpErrorKind::Protocol, reply.text);
    return true;
}

bool FtpClient::OpenData(std::string_view command, std::int64_t restartAt, TcpSocket* data, FtpError* err) {
    // Two attempts at most: the second is made only after an active connection failed, and in
    // passive mode. Each has its own DataConnection and its own `failure`, so `err` does not
    // receive the error of an active attempt that the passive one made good.
    for (int attempt = 0; attempt < 2; ++attempt) {
        DataConnection channel(m_control, m_mode);
        bool activeFailed = false;
        FtpError failure;
        FtpReply reply;
        bool ok = channel.Prepare(&activeFailed, &failure);
        // REST holds for the command that follows it, so it comes after Prepare, which may send
        // commands of its own, and is sent again on the second attempt.
        if (ok && restartAt > 0) {
            ok = m_control.Command("REST " + std::to_string(restartAt), &reply, &failure);
            if (ok && reply.code != 350) ok = ReplyError(reply, &failure);
        }
        if (ok) ok = m_control.Command(command, &reply, &failure);
        if (ok && reply.Preliminary()) {
            if (channel.Establish(&activeFailed, &failure)) {
                *data = channel.TakeSocket();
                if (!m_tls.on || SecureData(m_control, *m_tlsContext, *data, m_tls, err)) return true;
                // The server's verdict on the broken transfer is read and dropped.
                FtpTransfer drop(m_control, std::move(*data), FtpTransfer::Direction::Download,
                                 TransferType::Binary);
                return false;
            }
            // The server may still report its own failure to connect; that reply must be read.
            if (activeFailed && !m_control.Read(&reply, &failure)) activeFailed = false;
        } else if (ok) {
            // A 425 in active mode says that the server could not open the connection, which
            // passive mode may cure. Another refusal, such as 550 for a missing file, would come
            // again and ends the attempts.
            activeFailed = !channel.Passive() && reply.code == 425;
            ReplyError(reply, &failure);
        }
        channel.Close();
        // The retry needs a failed active connection and a control connection that is still open;
        // otherwise the error of this attempt is the final one.
        if (!activeFailed || channel.Passive() || !m_control.IsOpen()) {
            if (err) *err = failure;
            return false;
        }
        m_mode.passive = true;
        m_control.Log(LoadText(kTextPassiveFallback));
    }
    return Fail(err, FtpErrorKind::Protocol, "no data connection");
}

bool FtpClient::ReadListing(std::string_view command, std::string* bytes, FtpError* err) {
    TcpSocket data;
    if (!OpenData(command, 0, &data, err)) return false;
    bytes->clear();
    char chunk[64 * 1024];
    for (;;) {
        const long n = data.Receive(chunk, sizeof chunk, m_control.Timeouts().receiveMs, err);
        if (n < 0) {
            // Handing the socket to a transfer object lets its destructor deal with the reply
            // still due, so the control connection stays in step.
            FtpTransfer drop(m_control, std::move(data), FtpTransfer::Direction::Download,
                             TransferType::Binary);
            return false;
        }
        if (n == 0) break;
        // Checked before the append, so `bytes` does not grow past the limit: 64u << 20 is
        // 67108864 bytes.
        if (bytes->size() + static_cast<std::size_t>(n) > kMaxListingBytes) {
            FtpTransfer drop(m_control, std::move(data), FtpTransfer::Direction::Download,
                             TransferType::Binary);
            return Fail(err, FtpErrorKind::Listing, "listing too long");
        }
        bytes->append(chunk, static_cast<std::size_t>(n));
    }
    data.Close();
    FtpReply reply;
    // The end of the data is not yet success: a listing the server broke off also ends there, and
    // only this reply tells the two apart.
    if (!m_control.Read(&reply, err)) return false;
    return reply.Positive() || ReplyError(reply, err);
}

bool FtpClient::List(std::string_view folder, std::vector<FindRecord>* entries, FtpError* err) {
    entries->clear();
    // Taken once, before anything is sent, so that all lines of the listing are dated against the
    // same moment.
    const ListingClock clock = ListingClock::Now(m_listingOffset);
    std::string bytes;
    std::string command;
    if (m_features.mlst) {
        if (!BuildCommand("MLSD", folder, &command, err) || !ReadListing(command, &bytes, err)) return false;
        LogSkippedLines(m_control, ParseListing(bytes, ListingFormat::Mlsd, clock, entries));
        return true;
    }
    // LIST takes its argument for options or patterns on many servers, so list from inside.
    std::string back;
    if (!folder.empty()) {
        // The current folder is asked for before it is left, because the way back needs its path.
        // If either step fails nothing is listed.
        if (!PrintDir(&back, err) || !ChangeDir(folder, err)) return false;
    }
    bool ok = false;
    if (!m_listDashARefused) {
        // The error goes to a variable of its own, so a refused "LIST -a" leaves no trace in `err`
        // when plain LIST then succeeds.
        FtpError first;
        ok = ReadListing("LIST -a", &bytes, &first);
        // A reply of 500 or more, say 501, is taken as a refusal of the option and remembered, so
        // later listings go straight to LIST. A 450 or a broken connection is reported instead.
        if (!ok && first.kind == FtpErrorKind::Reply && first.replyCode >= 500) m_listDashARefused = true;
        if (!ok && !m_listDashARefused && err) *err = first;
    }
    if (!ok && m_listDashARefused) ok = ReadListing("LIST", &bytes, err);
    if (!folder.empty() && m_control.IsOpen()) {
        FtpError returning;
        // Failing to return makes the whole call fail, even with a good listing in hand: later
        // relative paths would otherwise start from the wrong folder.
        if (!ChangeDir(back, &returning)) {
            if (err) *err = returning;
            return false;
        }
    }
    if (ok) LogSkippedLines(m_control, ParseListing(bytes, ListingFormat::List, clock, entries));
    return ok;
}

bool FtpClient::Lookup(std::string_view path, FindRecord* entry, bool* found, FtpError* err) {
    *found = false;
    const std::string_view name = LastPart(path);
    if (m_features.mlst) {
        FtpReply reply;
        std::string command;
        if (!BuildCommand("MLST", path, &command, err) || !m_control.Command(command, &reply, err))
            return false;
        if (reply.code == 250) {
            std::string_view text = reply.text;
            while (!text.empty()) {
                const auto nl = text.find('\n');
                std::string_view line = text.substr(0, nl);
                text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
                // The facts line begins with a blank, which is cut off before parsing. A 250
                // without a usable line ends as "not found".
                if (!line.empty() && line.front() == ' ' && ParseMlstLine(line.substr(1), name, entry)) {
                    *found = true;
                    return true;
                }
            }
            return true;
        }
        // 550 to 553 are about the path, so they mean a missing entry. Below 500 it is an error;
        // the other codes, such as 502, lead to the listing below.
        if (reply.code >= 550 && reply.code <= 553) return true;
        if (reply.code < 500) return ReplyError(reply, err);
        // Refused as a command: fall back to the parent's listing.
    }
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    const auto slash = trimmed.rfind('/');
    // "/a/b" gives "/a", "/b" gives "/" and "b" gives the empty folder, which List takes as the
    // current one.
    const std::string_view parent = slash == std::string_view::npos
                                        ? std::string_view()
                                        : (slash == 0 ? trimmed.substr(0, 1) : trimmed.substr(0, slash));
    std::vector<FindRecord> entries;
    FtpError listError;
    if (!List(parent, &entries, &listError)) {
        if (listError.kind == FtpErrorKind::Reply && listError.replyCode >= 500)
            return true;  // no such folder
        if (err) *err = listError;
        return false;
    }
    for (FindRecord& e : entries) {
        if (e.name == name) {
            *entry = std::move(e);
            *found = true;
            break;
        }
    }
    return true;
}

std::unique_ptr<FtpTransfer> FtpClient::Open(std::string_view verb, std::string_view path, TransferType type,
                                             std::int64_t restartAt, FtpTransfer::Direction direction,
                                             FtpError* err) {
    std::string command;
    // The type is settled before OpenData, as a TYPE sent later would come between the data
    // connection's setup and the transfer command.
    if (!BuildCommand(verb, path, &command, err) || !SetType(type, err)) return nullptr;
    TcpSocket data;
    if (!OpenData(command, restartAt, &data, err)) return nullptr;
    // The transfer works on this client's control connection, so it must not outlive the client,
    // and it has to end before another command is sent.
    return std::make_unique<FtpTransfer>(m_control, std::move(data), direction, type);
}

std::unique_ptr<FtpTransfer> FtpClient::OpenUpload(std::string_view path, TransferType type,
                                                   std::int64_t restartAt, FtpError* err) {
    return Open("STOR", path, type, restartAt, FtpTransfer::Direction::Upload, err);
}

std::unique_ptr<FtpTransfer> FtpClient::OpenDownload(std::string_view path, TransferType type,
                                                     std::int64_t restartAt, FtpError* err) {
    return Open("RETR", path, type, restartAt, FtpTransfer::Direction::Download, err);
}

void FtpClient::Quit() {
    if (!m_control.IsOpen()) return;
    const FtpTimeouts saved = m_control.Timeouts();
    FtpTimeouts brief = saved;
    // A server that does not answer QUIT holds up the caller for 5 seconds at most per receive:
    // 30000 becomes 5000, while 2000 stays 2000.
    brief.receiveMs = std::min(saved.receiveMs, 5000);
    m_control.SetTimeouts(brief);
    FtpReply reply;
    FtpError ignored;
    // After an abort there is no exchange to be had, so the connection is closed without QUIT.
    if (!m_abort->Aborted()) (void)m_control.Command("QUIT", &reply, &ignored);
    m_control.SetTimeouts(saved);
    m_control.Close();
    m_mode.CloseListener();
}

}  // namespace orv
