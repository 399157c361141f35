// Runs of an entry on a TLS server: what the run learns for the entry (TLS used, a first
// contact's certificate pinned when nobody can be asked), what a window run hands back when it
// meets a certificate it may not accept, a server that stops offering TLS, and a whole site sent
// over TLS on several connections.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>

#include "engine_site.h"
#include "server_entry.h"
#include "test_servers.h"
#include "texts.h"
#include "tls_login.h"

namespace orv {
namespace {

using enginetest::EngineSite;
using test::CertKind;
using test::ServerKind;
using test::TestServer;
using test::TlsServe;

// Logs a new engine site in to a server that is already running, since its port is read here. The
// site does not own the server, so the caller keeps that alive for as long as the site runs. The
// first false selects active mode; `unattended` decides whether an unknown certificate is pinned
// by the run or handed back to the caller.
std::unique_ptr<EngineSite> SiteOn(const TestServer& server, bool unattended) {
    auto site = std::make_unique<EngineSite>(
        std::make_shared<StandardFarSides>(DriveMap{}, false, SocketApi::Posix(), unattended));
    enginetest::LogInTo(site->entry, server);
    site->entry.timeout = 20;
    return site;
}

class TlsRuns : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        // Set before a run writes its log, because the tests look up the expected lines with
        // LoadText. SSL_CERT_FILE is where OpenSSL finds its default CA file, so certificates
        // signed by the test CA verify while self-signed ones do not.
        SetLanguage(Language::English);
        ::setenv("SSL_CERT_FILE", TestServer::CaFile().c_str(), 1);
    }
    // Returns null when the server cannot run here and leaves the reason in m_skip. The skip
    // itself has to stand in the test body: GTEST_SKIP returns only from the function that holds
    // it.
    std::unique_ptr<TestServer> Start(TlsServe tls, CertKind cert) {
        test::ServerOptions options;
        options.tls = tls;
        options.cert = cert;
        std::string why;
        auto server = TestServer::Start(GetParam(), options, &why);
        if (!server) m_skip = why;
        return server;
    }
    std::string m_skip;
};

TEST_P(TlsRuns, UnattendedFirstContactPinsThenAChangedCertificateFails) {
    auto server = Start(TlsServe::Offered, CertKind::SelfSigned);
    if (!server) GTEST_SKIP() << m_skip;
    auto site = SiteOn(*server, true);
    site->dir.Write("here/index.html", "<p>hello</p>\n");
    site->Load();
    ASSERT_TRUE(site->UpdateAll().ok) << site->LogText();
    EXPECT_EQ(test::ReadFile(server->Site() / "index.html"), "<p>hello</p>\n");
    // A reference into the live entry, so it shows what the run wrote back. The pin is copied
    // further down, before the second run, because comparing through this reference would compare
    // the entry with itself.
    const EntryOptions& options = site->entry.options;
    EXPECT_TRUE(options.tlsSeen);
    EXPECT_EQ(options.tlsPin, server->CertificateSha256());
    // The text has a placeholder for a value, so only the part before its '%' is looked for in the
    // log.
    const std::string pinned = LoadText(kTextCertificatePinnedNow);
    EXPECT_NE(site->LogText().find(pinned.substr(0, pinned.find('%'))), std::string::npos) << site->LogText();

    // The same entry on a server with another certificate: refused, nothing sent, no retry.
    const std::string pin = options.tlsPin;
    server.reset();
    server = Start(TlsServe::Offered, CertKind::SelfSignedOther);
    if (!server) GTEST_SKIP() << m_skip;
    // Only the address changes: the pin and tlsSeen learned in the first run stay in the entry,
    // and they are what the second server is measured against.
    site->entry.serverUrl = "127.0.0.1:" + std::to_string(server->Port());
    // New content gives the run something to send; without it, the missing file on the server
    // would prove nothing.
    site->dir.Write("here/index.html", "<p>changed</p>\n");
    site->Load();
    const TransferResult result = site->UpdateAll();
    EXPECT_FALSE(result.ok);
    // The result names the certificate just met, while the entry keeps the old pin: a refusal must
    // not replace it.
    EXPECT_EQ(result.untrustedCertificate, server->CertificateSha256());
    EXPECT_EQ(site->entry.options.tlsPin, pin);
    EXPECT_FALSE(std::filesystem::exists(server->Site() / "index.html"));
    const std::string refusal = LoadText(kTextCertificateNotPinned);
    EXPECT_NE(site->LogText().find(refusal), std::string::npos) << site->LogText();
}

TEST_P(TlsRuns, AWindowRunHandsTheFingerprintBackAndRunsOnceItIsPinned) {
    auto server = Start(TlsServe::Required, CertKind::SelfSigned);
    if (!server) GTEST_SKIP() << m_skip;
    auto site = SiteOn(*server, false);
    site->dir.Write("here/a.txt", "a\n");
    site->Load();
    TransferResult result = site->UpdateAll();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.untrustedCertificate, server->CertificateSha256());
    // A refused run leaves the entry as it was, so the decision stays with whoever reads the
    // result.
    EXPECT_TRUE(site->entry.options.tlsPin.empty());
    EXPECT_FALSE(site->entry.options.tlsSeen);

    site->entry.options.tlsPin = result.untrustedCertificate;  // what the dialog stores on "yes"
    site->Load();
    result = site->UpdateAll();
    ASSERT_TRUE(result.ok) << site->LogText();
    // Empty means that no certificate was refused; the fingerprint from the first run must not
    // linger.
    EXPECT_TRUE(result.untrustedCertificate.empty());
    EXPECT_EQ(test::ReadFile(server->Site() / "a.txt"), "a\n");
    EXPECT_TRUE(site->entry.options.tlsSeen);
}

TEST_P(TlsRuns, AServerThatStopsOfferingTlsFailsTheRun) {
    auto server = Start(TlsServe::Off, CertKind::CaSigned);
    if (!server) GTEST_SKIP() << m_skip;
    auto site = SiteOn(*server, true);
    // Stands for an earlier run that used TLS. This flag is what turns a plain server into a
    // failure.
    site->entry.options.tlsSeen = true;
    site->dir.Write("here/a.txt", "a\n");
    site->Load();
    const TransferResult result = site->UpdateAll();
    EXPECT_FALSE(result.ok);
    // Tells this failure apart from a refused certificate: there is nothing here that a user could
    // accept.
    EXPECT_TRUE(result.untrustedCertificate.empty());
    EXPECT_NE(site->LogText().find(LoadText(kTextTlsGone)), std::string::npos) << site->LogText();
    EXPECT_FALSE(std::filesystem::exists(server->Site() / "a.txt"));
}

INSTANTIATE_TEST_SUITE_P(Servers, TlsRuns, ::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd, ServerKind::Proftpd),
                         [](const auto& param) {
                             // The last branch takes every other kind, so a server added to the
                             // values needs its own name here, or two tests would share one.
                             return std::string(param.param == ServerKind::Vsftpd    ? "vsftpd"
                                                : param.param == ServerKind::Proftpd ? "proftpd"
                                                                                     : "pyftpdlib");
                         });

// (server, passive)
class TlsSiteRuns : public ::testing::TestWithParam<std::tuple<ServerKind, bool>> {};

// Every data connection of every connection must resume that connection's TLS session (vsftpd
// and ProFTPD refuse one that does not), and a connection sends far more than three files here.
TEST_P(TlsSiteRuns, AWholeSiteGoesAcrossOnFourConnections) {
    const auto [kind, passive] = GetParam();
    // This fixture has no SetUp, so language and CA file are set here, before the server and the
    // site exist.
    SetLanguage(Language::English);
    ::setenv("SSL_CERT_FILE", TestServer::CaFile().c_str(), 1);
    test::ServerOptions options;
    options.tls = TlsServe::Required;
    std::string why;
    auto server = TestServer::Start(kind, options, &why);
    if (!server) GTEST_SKIP() << why;
    EngineSite site(std::make_shared<StandardFarSides>(DriveMap{}, passive, SocketApi::Posix(), true));
    enginetest::LogInTo(site.entry, *server);
    site.entry.timeout = 20;
    site.entry.options.connections = 4;
    site.entry.options.tls = TlsMode::Required;
    constexpr int kFolders = 6, kPerFolder = 10;
    // Sizes run from 2000 bytes (f=0, i=0) to 2000 + 131 * 59 = 9729 (f=5, i=9) and no two are
    // equal, so a truncated file or two swapped ones fail the comparison.
    for (int f = 0; f < kFolders; ++f) {
        for (int i = 0; i < kPerFolder; ++i)
            site.dir.Write("here/d" + std::to_string(f) + "/f" + std::to_string(i) + ".bin",
                           std::string(2000 + 131 * (f * kPerFolder + i), static_cast<char>('a' + (f + i) % 26)));
    }
    site.Load();
    const TransferResult result = site.UpdateAll();
    ASSERT_TRUE(result.ok) << site.LogText();
    int compared = 0;
    const std::filesystem::path here = site.dir / "here";
    for (const auto& e : std::filesystem::recursive_directory_iterator(here)) {
        if (!e.is_regular_file()) continue;
        const std::filesystem::path rel = std::filesystem::relative(e.path(), here);
        EXPECT_EQ(enginetest::Slurp(server->Site() / rel), enginetest::Slurp(e.path())) << rel;
        ++compared;
    }
    // Guards the loop above, which would also pass if it met no files: 6 * 10 = 60 are expected.
    EXPECT_EQ(compared, kFolders * kPerFolder);
    // 425 is the FTP reply for a data connection that could not be opened. The log is searched
    // because a good result alone would not show a refusal that was overcome by another try.
    EXPECT_EQ(site.LogText().find("425 "), std::string::npos) << site.LogText();
    if (passive) {
        // Several connections, each in TLS.
        const std::string log = site.LogText();
        const std::string on = LoadText(kTextTlsOn);
        auto count = [&log](const std::string& part) {
            int n = 0;
            for (auto at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
            return n;
        };
        // Each login is answered with 230, so this counts connections. At least two must have
        // opened, not all four, and the TLS line must appear once for each of them.
        const int logins = count("230 ");
        EXPECT_GE(logins, 2) << log;
        EXPECT_EQ(count(on.substr(0, on.find('%'))), logins) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, TlsSiteRuns,
                         ::testing::Combine(::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd,
                                                              ServerKind::Proftpd),
                                            ::testing::Bool()),
                         [](const auto& param) {
                             // Gives names such as "vsftpd_passive"; the mode suffix keeps the two
                             // runs of one server apart.
                             const ServerKind kind = std::get<0>(param.param);
                             return std::string(kind == ServerKind::Vsftpd    ? "vsftpd"
                                                : kind == ServerKind::Proftpd ? "proftpd"
                                                                              : "pyftpdlib") +
                                    (std::get<1>(param.param) ? "_passive" : "_active");
                         });

}  // namespace
}  // namespace orv
