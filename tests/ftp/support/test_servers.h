#pragma once
// Real FTP servers for the tests, started on 127.0.0.1 on a free port with a throw-away root:
// pyftpdlib (a Python script beside this file) and vsftpd (a generated configuration, anonymous
// user with write rights; it needs root for its chroot, so it is skipped otherwise) and ProFTPD
// (a generated configuration, one user of its own, root too). Each can serve TLS with one of the
// certificates of test_certificates.h.
//
// Every root holds a folder "site" the user may write to; tests work there. The root itself is
// not writable on vsftpd (it refuses a writable chroot) nor on ProFTPD.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "test_certificates.h"

namespace orv::test {

enum class ServerKind { Pyftpdlib, Vsftpd, Proftpd };

// "pyftpdlib", "vsftpd", "proftpd": for logs and test names.
inline const char* KindName(ServerKind kind) {
    switch (kind) {
        case ServerKind::Pyftpdlib: return "pyftpdlib";
        case ServerKind::Vsftpd: return "vsftpd";
        case ServerKind::Proftpd: return "proftpd";
    }
    return "?";
}

// Offered: AUTH TLS accepted, plain login allowed too; Required: no login (and no data
// connection) without TLS; Implicit: TLS from the first byte.
enum class TlsServe { Off, Offered, Required, Implicit };

struct ServerOptions {
    bool refuseActive = false;  // pyftpdlib only: PORT/EPRT answered 500
    bool ipv6 = false;          // pyftpdlib only: listen on ::1 instead of 127.0.0.1
    int storeDelayMs = 0;       // pyftpdlib only: each upload waits this long before it starts
    int maxRate = 0;            // bytes per second of each transfer (0: unlimited)
    bool storeRestart = true;   // ProFTPD only: false refuses REST before STOR, as its default does
    // TZ of the server process (empty: UTC). With a zone the servers list their local times
    // (pyftpdlib's MDTM and MLSD too, vsftpd's MDTM too), as many installed servers do.
    std::string timeZone;
    // pyftpdlib only: the whole SYST answer instead of "215 UNIX Type: L8".
    std::string systemReply;
    TlsServe tls = TlsServe::Off;
    CertKind cert = CertKind::CaSigned;  // served when tls is not Off
    // Logins of the user at once (0: no limit). One more is answered 421 by pyftpdlib, 530 by
    // ProFTPD (its MaxClientsPerUser); not for vsftpd.
    int maxConnectionsPerUser = 0;
    bool refuseRenameOver = false;  // pyftpdlib only: RNTO onto an existing file answered 553
    // pyftpdlib only: active-mode data connections as the library makes them, which with several
    // sessions leaves some of them unanswered (see the script).
    bool activeConnectorDefect = false;
};

class TestServer {
public:
    // Null with `skipReason` filled when the server cannot run here.
    static std::unique_ptr<TestServer> Start(ServerKind kind, const ServerOptions& options,
                                             std::string* skipReason);
    ~TestServer();

    ServerKind Kind() const { return m_kind; }
    const char* Name() const { return KindName(m_kind); }
    int Port() const { return m_port; }
    const std::string& User() const { return m_user; }
    const std::string& Password() const { return m_password; }
    TlsServe Tls() const { return m_tls; }
    // The test CA's PEM file (empty if it could not be made); tests point SSL_CERT_FILE at it.
    static std::string CaFile();
    // SHA-256 of the served certificate, "AB:CD:..." (32 upper-case pairs); empty without TLS.
    const std::string& CertificateSha256() const { return m_certificateSha256; }
    // The local folder behind the server's "site" folder.
    std::filesystem::path Site() const { return m_base / "root" / "site"; }
    // Files written into Site() by a test get the owner the server writes as.
    void Adopt(const std::filesystem::path& path) const;

private:
    TestServer() = default;

    ServerKind m_kind = ServerKind::Pyftpdlib;
    std::filesystem::path m_base;
    int m_port = 0;
    pid_t m_pid = -1;
    std::string m_user;
    std::string m_password;
    TlsServe m_tls = TlsServe::Off;
    std::string m_certificateSha256;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace orv::test
