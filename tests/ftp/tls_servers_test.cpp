// The TLS test servers seen from outside, by lftp and the openssl client: each mode serves
// what it claims, and each certificate is the one the fixture says (issuer, names, fingerprint).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>

#include "test_servers.h"

namespace orv {
namespace {

using test::CertKind;
using test::KindName;
using test::ServerKind;
using test::TestServer;
using test::TlsServe;


// Runs a shell command; its exit status, with standard output (and error) in *out.
int Shell(const std::string& command, std::string* out) {
    out->clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out->append(buf, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Have(const char* program) {
    std::string out;
    return Shell(std::string("command -v ") + program, &out) == 0;
}

std::unique_ptr<TestServer> StartOrSkipReason(ServerKind kind, TlsServe tls, CertKind cert, std::string* why) {
    if (!Have("lftp") || !Have("openssl")) {
        *why = "lftp and openssl are needed (scripts/setup.sh installs them)";
        return nullptr;
    }
    test::ServerOptions options;
    options.tls = tls;
    options.cert = cert;
    return TestServer::Start(kind, options, why);
}

// lftp rather than curl: curl starts TLS on a passive data connection before it sends the
// transfer command, and pyftpdlib drops a data connection that speaks before its command.
// `settings` are lftp "set" commands; TLS is forced unless they say otherwise.
int Lftp(const TestServer& server, const std::string& settings, const std::string& commands, std::string* out) {
    const char* scheme = server.Tls() == TlsServe::Implicit ? "ftps" : "ftp";
    const std::string script = "set cmd:fail-exit yes; set net:max-retries 1; set net:reconnect-interval-base 1; "
                               "set net:timeout 10; "
                               "set ftp:ssl-force true; set ftp:ssl-protect-data true; " +
                               settings + "; open -u " + server.User() + "," + server.Password() + " " +
                               scheme + "://127.0.0.1:" + std::to_string(server.Port()) + "; " + commands;
    return Shell("timeout 60 lftp -c '" + script + "'", out);
}

// `lines` (printf's "\\n" between them) sent at once on an explicit TLS control connection; the
// server's replies in *out.
int Converse(const TestServer& server, const std::string& lines, std::string* out) {
    return Shell("printf '" + lines + "' | timeout 20 openssl s_client -quiet -crlf -starttls ftp -connect 127.0.0.1:" +
                     std::to_string(server.Port()) + " 2>/dev/null",
                 out);
}

std::string TrustTheCa() { return "set ssl:ca-file " + TestServer::CaFile(); }

std::string ModeTestName(const ::testing::TestParamInfo<std::tuple<ServerKind, TlsServe>>& info) {
    static const char* const modes[] = {"Off", "Offered", "Required", "Implicit"};
    return std::string(KindName(std::get<0>(info.param))) + modes[static_cast<int>(std::get<1>(info.param))];
}

std::string CertificateTestName(const ::testing::TestParamInfo<std::tuple<ServerKind, CertKind>>& info) {
    static const char* const certs[] = {"CaSigned", "SelfSigned", "WrongHost", "SelfSignedOther"};
    return std::string(KindName(std::get<0>(info.param))) + certs[static_cast<int>(std::get<1>(info.param))];
}

class TlsModeTest : public ::testing::TestWithParam<std::tuple<ServerKind, TlsServe>> {};

TEST_P(TlsModeTest, TransfersOverTlsAndPlainOnlyWhereOffered) {
    const auto [kind, tls] = GetParam();
    std::string why;
    const auto server = StartOrSkipReason(kind, tls, CertKind::CaSigned, &why);
    if (!server) GTEST_SKIP() << why;
    std::string out;

    const auto base = server->Site().parent_path().parent_path();
    const std::string local = (base / "upload.bin").string();
    const std::string back = (base / "back.bin").string();
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7 % 251));
    test::WriteFile(local, bytes);
    ASSERT_EQ(Lftp(*server, TrustTheCa(),
                   "put " + local + " -o site/up.bin; get site/up.bin -o " + back +
                       "; mkdir site/made; mv site/up.bin site/moved.bin; cls -1 site/",
                   &out),
              0)
        << out;
    EXPECT_EQ(test::ReadFile(server->Site() / "moved.bin"), bytes);
    EXPECT_EQ(test::ReadFile(back), bytes);
    EXPECT_NE(out.find("site/moved.bin"), std::string::npos) << out;
    EXPECT_NE(out.find("site/made"), std::string::npos) << out;
    ASSERT_EQ(Lftp(*server, TrustTheCa(), "rm site/moved.bin; rmdir site/made; cls -1 site/", &out), 0) << out;
    EXPECT_EQ(out, "") << out;

    if (tls == TlsServe::Implicit) return;
    // A login without TLS, and a clear data connection asked for on a protected control connection.
    EXPECT_EQ(Lftp(*server, "set ftp:ssl-allow false", "cls -1 site/", &out) == 0, tls == TlsServe::Offered) << out;
    if (tls == TlsServe::Required) {
        // Refused at PASV or at LIST, as the server chooses. (The exit status is the openssl
        // client's, which some servers fail by closing without a TLS close.)
        Converse(*server, "USER " + server->User() + "\\nPASS " + server->Password() +
                              "\\nPBSZ 0\\nPROT C\\nPASV\\nLIST\\nQUIT\\n",
                 &out);
        EXPECT_NE(out.find("\n230 "), std::string::npos) << out;
        EXPECT_TRUE(out.find("\n522 ") != std::string::npos || out.find("\n550 ") != std::string::npos) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, TlsModeTest,
                         ::testing::Combine(::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd, ServerKind::Proftpd),
                                            ::testing::Values(TlsServe::Offered, TlsServe::Required,
                                                              TlsServe::Implicit)),
                         ModeTestName);

class CertificateTest : public ::testing::TestWithParam<std::tuple<ServerKind, CertKind>> {};

TEST_P(CertificateTest, ServesTheCertificateItNames) {
    const auto [kind, cert] = GetParam();
    std::string why;
    const auto server = StartOrSkipReason(kind, TlsServe::Offered, cert, &why);
    if (!server) GTEST_SKIP() << why;
    std::string out;

    // Only the CA's certificate for this host verifies; the others do once checking is off.
    EXPECT_EQ(Lftp(*server, TrustTheCa(), "cls -1 site/", &out) == 0, cert == CertKind::CaSigned) << out;
    if (cert != CertKind::CaSigned) {
        EXPECT_EQ(Lftp(*server, "set ssl:verify-certificate no", "cls -1 site/", &out), 0) << out;
    }

    ASSERT_EQ(server->CertificateSha256().size(), 95u);
    const std::string port = std::to_string(server->Port());
    ASSERT_EQ(Shell("openssl s_client -starttls ftp -connect 127.0.0.1:" + port +
                        " </dev/null 2>/dev/null | openssl x509 -noout -fingerprint -sha256",
                    &out),
              0)
        << out;
    EXPECT_NE(out.find("=" + server->CertificateSha256()), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Servers, CertificateTest,
                         ::testing::Combine(::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd, ServerKind::Proftpd),
                                            ::testing::Values(CertKind::CaSigned, CertKind::SelfSigned,
                                                              CertKind::WrongHost, CertKind::SelfSignedOther)),
                         CertificateTestName);

TEST(TestCertificates, DifferAndTheCaIsShared) {
    std::string why;
    test::CertificateFiles files[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(test::TestCertificate(static_cast<CertKind>(i), &files[i], &why)) << why;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) EXPECT_NE(files[i].sha256, files[j].sha256);
    EXPECT_EQ(::access(TestServer::CaFile().c_str(), R_OK), 0);
}

}  // namespace
}  // namespace orv
