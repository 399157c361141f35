#pragma once
// An FTP client session (RFC 959, 2389, 2428, 3659) over the socket layer.
//
// Used from one thread (the worker's), except Abort(), which any thread may call: it makes the
// call in progress return at once with FtpErrorKind::Aborted, and the session is then closed.
// Paths are sent as given (relative to the current folder unless they begin with '/'); a path
// holding CR, LF or NUL is refused before anything is sent.
//
//   FtpClient ftp(&observer);
//   ftp.SetTimeouts(FtpTimeouts::FromSeconds(entry.timeout));
//   FtpServerAddress where;
//   if (!ParseServerUrl(entry.serverUrl, &where) || !ftp.Connect(where, &err) ||
//       !ftp.Login(AccountOf(entry.login), entry.password, &err)) ...
//   auto up = ftp.OpenUpload("index.html", TransferType::Ascii, 0, &err);
//   while (...) up->Write(chunk, n, &err);
//   up->Finish(&err);
//
// Active data connections are the default. When one fails (PORT/EPRT refused, 425, or no
// connection within the connect time-out) the transfer is retried in passive mode, passive
// mode is kept for the rest of the session and the switch is logged (text 165).
//
// TLS (tls_login.h) as SetTls says: negotiated in Connect, before anything of the login is
// sent; with TLS on, PBSZ 0 and PROT P follow the login and every data connection is in TLS.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ftp_control.h"
#include "ftp_data.h"
#include "ftp_listing.h"
#include "ftp_transfer.h"
#include "ftp_url.h"
#include "tls_login.h"

namespace orv {

struct FtpFeatures {
    bool mlst = false;  // MLST and MLSD
    bool epsv = false;
    bool utf8 = false;
    bool restStream = false;
    bool size = false;
    bool mdtm = false;
};

class FtpClient {
public:
    static constexpr std::size_t kMaxListingBytes = 64u << 20;

    explicit FtpClient(FtpObserver* observer = nullptr, SocketApi& api = SocketApi::Posix());
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    void SetTimeouts(const FtpTimeouts& timeouts) { m_control.SetTimeouts(timeouts); }
    void SetPassive(bool passive) { m_mode.passive = passive; }
    bool Passive() const { return m_mode.passive; }
    // For the next Connect; the default is plain FTP. An ftps:// address is TLS whatever this says.
    void SetTls(const FtpTlsOptions& options) { m_tlsOptions = options; }
    // What the last Connect did about TLS.
    const FtpTlsState& TlsState() const { return m_tls; }

    // Resolves the host (a numeric one on the spot, a name within the connect time-out and the
    // abort), connects and reads the greeting (notices 10, 11, 60, 20, 21 on the way), then
    // sets up TLS as SetTls asked.
    [[nodiscard]] bool Connect(const FtpServerAddress& server, FtpError* err);
    // USER, then PASS when asked for; then FEAT and SYST. `user` is the account part of the
    // entry's login (AccountOf), sent as given.
    [[nodiscard]] bool Login(std::string_view user, std::string_view password, FtpError* err);

    [[nodiscard]] bool ChangeDir(std::string_view path, FtpError* err);
    [[nodiscard]] bool PrintDir(std::string* path, FtpError* err);
    [[nodiscard]] bool MakeDir(std::string_view path, FtpError* err);
    [[nodiscard]] bool RemoveDir(std::string_view path, FtpError* err);
    [[nodiscard]] bool Delete(std::string_view path, FtpError* err);
    [[nodiscard]] bool Rename(std::string_view from, std::string_view to, FtpError* err);
    [[nodiscard]] bool SetType(TransferType type, FtpError* err);
    [[nodiscard]] bool ModificationTime(std::string_view path, std::int64_t* seconds, FtpError* err);
    // In binary type (sent first when needed: some servers refuse SIZE in ASCII type).
    [[nodiscard]] bool Size(std::string_view path, std::int64_t* size, FtpError* err);

    // The offset of the server's listing clock from UTC (listed time minus UTC), as far as it
    // is known: it places the year-less dates of LIST around the server's now.
    void SetListingOffset(std::int64_t seconds) { m_listingOffset = seconds; }
    // The entries of a folder ("" = the current one), "." and ".." left out, dot files
    // included: MLSD when the server has it, else LIST -a inside the folder.
    [[nodiscard]] bool List(std::string_view folder, std::vector<FindRecord>* entries, FtpError* err);
    // The entry of one path: MLST when the server has it, else the parent's listing.
    // A missing path is a success with *found false.
    [[nodiscard]] bool Lookup(std::string_view path, FindRecord* entry, bool* found, FtpError* err);

    // Opens a transfer; a nonzero `restartAt` sends REST first (resume). For an upload it must
    // be a size the server itself gave (SIZE, a listing), never a count of bytes sent: bytes
    // sent before a cut may never have reached the file.
    std::unique_ptr<FtpTransfer> OpenUpload(std::string_view path, TransferType type, std::int64_t restartAt,
                                            FtpError* err);
    std::unique_ptr<FtpTransfer> OpenDownload(std::string_view path, TransferType type,
                                              std::int64_t restartAt, FtpError* err);

    // QUIT and close; harmless when not connected.
    void Quit();
    // Any thread. The session cannot be used afterwards until the next Connect. On a client
    // that has never connected, the abort makes its first Connect fail at once.
    void Abort() { m_abort->Abort(); }
    // For whoever must be able to abort later (the transfer dialog's rough stop).
    std::shared_ptr<AbortSwitch> AbortHandle() const { return m_abort; }

    bool IsConnected() const { return m_control.IsOpen(); }
    const FtpFeatures& Features() const { return m_features; }
    const std::string& LastReplyText() const { return m_control.LastReplyText(); }
    // The server's answer to the login, for the log.
    const std::string& LoginReplyText() const { return m_loginReply; }
    // SYST said "215 UNIX ...": the server stores files as the bytes it gets, with LF line ends
    // of its own, so text needs no ASCII type (which some Unix servers do not convert anyway).
    bool UnixSystem() const { return m_unixSystem; }
    // The text of the SYST answer, empty when the server gave none.
    const std::string& SystemReplyText() const { return m_systemReply; }

private:
    bool Simple(std::string_view verb, std::string_view argument, int expected, FtpReply* reply,
                FtpError* err);
    bool ReadFeatures(FtpError* err);
    bool ReadSystem(FtpError* err);
    bool StartTls(const FtpServerAddress& server, FtpError* err);
    // Data command with the active-to-passive fallback; returns the open data socket.
    bool OpenData(std::string_view command, std::int64_t restartAt, TcpSocket* data, FtpError* err);
    bool ReadListing(std::string_view command, std::string* bytes, FtpError* err);
    std::unique_ptr<FtpTransfer> Open(std::string_view verb, std::string_view path, TransferType type,
                                      std::int64_t restartAt, FtpTransfer::Direction direction,
                                      FtpError* err);

    std::shared_ptr<AbortSwitch> m_abort;
    ControlConnection m_control;
    DataModeState m_mode;
    FtpFeatures m_features;
    int m_type = -1;  // TransferType last set, -1 unknown
    bool m_listDashARefused = false;
    bool m_connectedBefore = false;
    std::string m_loginReply;
    std::string m_systemReply;
    bool m_unixSystem = false;
    std::int64_t m_listingOffset = 0;
    FtpTlsOptions m_tlsOptions;
    FtpTlsState m_tls;
    std::shared_ptr<TlsContext> m_tlsContext;  // made at the first TLS connection
};

// The folder part of a 257 reply ("\"/a \"\"b\"\"\" created" -> "/a \"b\"").
[[nodiscard]] bool ParsePwdReply(std::string_view text, std::string* path);

}  // namespace orv
