// The FTP client over TLS against real servers (vsftpd with its default session-reuse rule,
// pyftpdlib's TLS handler, ProFTPD's mod_tls): files and listings byte for byte in both data modes, explicit and
// implicit TLS, and what is accepted of each test certificate.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ftp_client.h"
#include "recording_observer.h"
#include "test_servers.h"
#include "texts.h"
#include "tls_login.h"

namespace orv {
namespace {

using test::CertKind;
using test::KindName;
using test::ServerKind;
using test::TestServer;
using test::TlsServe;


// The test CA is the one trust anchor (the client reads OpenSSL's default verify paths).
void TrustTestCa() {
    const std::string ca = TestServer::CaFile();
    ASSERT_FALSE(ca.empty());
    ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
}

std::unique_ptr<TestServer> StartTls(ServerKind kind, TlsServe tls, CertKind cert, std::string* why) {
    test::ServerOptions options;
    options.tls = tls;
    options.cert = cert;
    return TestServer::Start(kind, options, why);
}

bool ConnectAndLogin(FtpClient& ftp, const TestServer& server, const FtpTlsOptions& tls, FtpError* err,
                     bool implicit = false) {
    ftp.SetTimeouts(FtpTimeouts::FromSeconds(10));
    ftp.SetTls(tls);
    FtpServerAddress where{"127.0.0.1", server.Port(), implicit};
    return ftp.Connect(where, err) && ftp.Login(server.User(), server.Password(), err);
}

bool Upload(FtpClient& ftp, const std::string& path, TransferType type, const std::string& bytes, FtpError* err) {
    auto up = ftp.OpenUpload(path, type, 0, err);
    if (!up) return false;
    for (std::size_t i = 0; i < bytes.size(); i += 1024) {
        if (!up->Write(bytes.data() + i, std::min<std::size_t>(1024, bytes.size() - i), err)) return false;
    }
    return up->Finish(err);
}

bool Download(FtpClient& ftp, const std::string& path, TransferType type, std::string* bytes, FtpError* err) {
    auto down = ftp.OpenDownload(path, type, 0, err);
    if (!down) return false;
    bytes->clear();
    char chunk[1024];
    for (long n; (n = down->Read(chunk, sizeof chunk, err)) > 0;) bytes->append(chunk, static_cast<std::size_t>(n));
    return down->Finish(err);
}

// Every byte value, and more than one TLS record and one send block.
std::string Payload() {
    std::string bytes;
    for (int i = 0; i < 700000; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xff));
    return bytes;
}

// (server, passive, implicit TLS)
class TlsTransfers : public ::testing::TestWithParam<std::tuple<ServerKind, bool, bool>> {};

// Ten uploads in a row, then ten downloads: each data connection must resume a session of the
// control connection (vsftpd and ProFTPD refuse one that does not). vsftpd takes each ticket
// once and gives a new one on every data connection; ProFTPD gives none on an upload, so ten
// uploads only pass if a ticket can be offered again. An upload is complete only when the
// server had its TLS end.
TEST_P(TlsTransfers, FilesAndListingsByteForByte) {
    const auto [kind, passive, implicit] = GetParam();
    TrustTestCa();
    std::string why;
    auto server = StartTls(kind, implicit ? TlsServe::Implicit : TlsServe::Required, CertKind::CaSigned, &why);
    if (!server) GTEST_SKIP() << why;
    test::RecordingObserver log;
    FtpClient ftp(&log);
    ftp.SetPassive(passive);
    FtpError err;
    ASSERT_TRUE(ConnectAndLogin(ftp, *server, {FtpTlsMode::WhenOffered, false, "", false}, &err, implicit))
        << err.text << "\n" << log.Log();
    EXPECT_TRUE(ftp.TlsState().on);
    EXPECT_EQ(ftp.TlsState().fingerprint, server->CertificateSha256());
    ASSERT_TRUE(ftp.ChangeDir("site", &err)) << err.text;
    const std::string bytes = Payload();
    const std::string text = "line one\nline two\n\nend\n";
    constexpr int kFiles = 10;
    auto name = [](int i) { return "file" + std::to_string(i) + ".bin"; };
    for (int i = 0; i < kFiles; ++i) {
        ASSERT_TRUE(Upload(ftp, name(i), TransferType::Binary, bytes, &err)) << name(i) << ": " << err.text << "\n" << log.Log();
        EXPECT_EQ(test::ReadFile(server->Site() / name(i)), bytes) << name(i);
    }
    for (int i = 0; i < kFiles; ++i) {
        std::string back;
        ASSERT_TRUE(Download(ftp, name(i), TransferType::Binary, &back, &err)) << name(i) << ": " << err.text << "\n" << log.Log();
        EXPECT_EQ(back, bytes) << name(i);
    }
    ASSERT_TRUE(Upload(ftp, "page.htm", TransferType::Ascii, text, &err)) << err.text;
    std::string back;
    ASSERT_TRUE(Download(ftp, "page.htm", TransferType::Ascii, &back, &err)) << err.text;
    EXPECT_EQ(back, text);
    std::vector<FindRecord> entries;
    ASSERT_TRUE(ftp.List("", &entries, &err)) << err.text;
    EXPECT_EQ(entries.size(), kFiles + 1u);
    for (const FindRecord& e : entries) {
        if (e.name.size() > 4 && e.name.substr(e.name.size() - 4) == ".bin") {
            EXPECT_EQ(e.size, static_cast<std::int64_t>(bytes.size())) << e.name;
        }
    }
    const std::string lines = log.Log();
    EXPECT_NE(lines.find("> PBSZ 0"), std::string::npos);
    EXPECT_NE(lines.find("> PROT P"), std::string::npos);
    ftp.Quit();
}

INSTANTIATE_TEST_SUITE_P(Servers, TlsTransfers,
                         ::testing::Combine(::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd, ServerKind::Proftpd),
                                            ::testing::Bool(), ::testing::Bool()),
                         [](const auto& param) {
                             return std::string(KindName(std::get<0>(param.param))) +
                                    (std::get<1>(param.param) ? "_passive" : "_active") +
                                    (std::get<2>(param.param) ? "_implicit" : "_explicit");
                         });

class TlsCertificates : public ::testing::TestWithParam<ServerKind> {};

// What each certificate gets under which options; the pins are those of the served certificates.
TEST_P(TlsCertificates, VerifiedPinnedRefused) {
    SetLanguage(Language::English);
    TrustTestCa();
    enum class Pin { None, Served, Other };
    const struct {
        const char* what;
        CertKind cert;
        Pin pin;
        bool firstContact;
        bool accepted;
        bool pinNow;
        int text;  // of the refusal
    } cases[] = {
        {"verified by the test CA", CertKind::CaSigned, Pin::None, false, true, false, 0},
        {"self-signed", CertKind::SelfSigned, Pin::None, false, false, false, kTextCertificateNotVerified},
        {"self-signed and pinned", CertKind::SelfSigned, Pin::Served, false, true, false, 0},
        {"self-signed, first contact unattended", CertKind::SelfSigned, Pin::None, true, true, true, 0},
        {"changed after pinning", CertKind::SelfSignedOther, Pin::Other, true, false, false, kTextCertificateNotPinned},
        {"verified, another pinned", CertKind::CaSigned, Pin::Other, false, false, false, kTextCertificateNotPinned},
        {"wrong host name", CertKind::WrongHost, Pin::None, false, false, false, kTextCertificateWrongHost},
    };
    std::string otherPin;  // the first self-signed certificate's, once seen
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        auto server = StartTls(GetParam(), TlsServe::Required, c.cert, &why);
        if (!server) GTEST_SKIP() << why;
        if (c.cert == CertKind::SelfSigned) otherPin = server->CertificateSha256();
        ASSERT_FALSE(c.pin == Pin::Other && otherPin.empty());
        FtpTlsOptions tls{FtpTlsMode::Required, c.pin != Pin::None, "", c.firstContact};
        if (c.pin == Pin::Served) tls.pin = server->CertificateSha256();
        if (c.pin == Pin::Other) tls.pin = otherPin;
        test::RecordingObserver log;
        FtpClient ftp(&log);
        FtpError err;
        const bool ok = ConnectAndLogin(ftp, *server, tls, &err);
        ASSERT_EQ(ok, c.accepted) << err.text;
        EXPECT_EQ(ftp.TlsState().fingerprint, server->CertificateSha256());
        if (ok) {
            EXPECT_EQ(ftp.TlsState().pinNow, c.pinNow);
            std::vector<FindRecord> entries;
            EXPECT_TRUE(ftp.List("", &entries, &err)) << err.text;
            continue;
        }
        // Refused before the login, with the fingerprint to trust.
        EXPECT_EQ(log.Log().find("> USER"), std::string::npos);
        EXPECT_EQ(err.certificateSha256, server->CertificateSha256());
        EXPECT_NE(err.text.find(server->CertificateSha256()), std::string::npos) << err.text;
        const std::string head = LoadText(c.text);
        EXPECT_EQ(err.text.rfind(head.substr(0, head.find('%')), 0), 0u) << err.text;
    }
}

// A server without TLS, and one that does not let a plain client in.
TEST_P(TlsCertificates, ServersWithoutTlsAndClientsWithout) {
    SetLanguage(Language::English);
    TrustTestCa();
    const struct {
        const char* what;
        TlsServe serve;
        FtpTlsOptions tls;
        bool loggedIn;
        bool on;
    } cases[] = {
        {"no TLS, plain", TlsServe::Off, {FtpTlsMode::Plain, false, "", false}, true, false},
        {"no TLS, when offered", TlsServe::Off, {FtpTlsMode::WhenOffered, false, "", false}, true, false},
        {"no TLS, seen before", TlsServe::Off, {FtpTlsMode::WhenOffered, true, "", false}, false, false},
        {"no TLS, required", TlsServe::Off, {FtpTlsMode::Required, false, "", false}, false, false},
        {"offered, when offered", TlsServe::Offered, {FtpTlsMode::WhenOffered, false, "", false}, true, true},
        {"offered, plain", TlsServe::Offered, {FtpTlsMode::Plain, false, "", false}, true, false},
        {"required, plain", TlsServe::Required, {FtpTlsMode::Plain, false, "", false}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        auto server = StartTls(GetParam(), c.serve, CertKind::CaSigned, &why);
        if (!server) GTEST_SKIP() << why;
        test::RecordingObserver log;
        FtpClient ftp(&log);
        FtpError err;
        EXPECT_EQ(ConnectAndLogin(ftp, *server, c.tls, &err), c.loggedIn) << err.text;
        EXPECT_EQ(ftp.TlsState().on, c.on);
        if (c.loggedIn) {
            std::vector<FindRecord> entries;
            EXPECT_TRUE(ftp.List("", &entries, &err)) << err.text;
        } else if (c.tls.mode != FtpTlsMode::Plain) {
            EXPECT_EQ(log.Log().find("> USER"), std::string::npos) << log.Log();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, TlsCertificates, ::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd, ServerKind::Proftpd),
                         [](const auto& param) { return std::string(KindName(param.param)); });

}  // namespace
}  // namespace orv
