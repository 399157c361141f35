// A login the server refuses as wrong ends the run after that one attempt (hosts ban addresses
// after a few failed logins); what another attempt may cure is still tried again.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "engine_site.h"
#include "ftp_client.h"
#include "scripted_ftp_server.h"
#include "server_entry.h"
#include "test_servers.h"
#include "texts.h"
#include "transfer_run.h"

namespace orv {
namespace {

using enginetest::EngineSite;

long Count(const std::string& text, const std::string& part) {
    long n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// One login of the entry's retries (3) per connection attempt.
long Attempts(const EngineSite& site) {
    const std::vector<std::string>& log = site.runner->Log();
    return std::count(log.begin(), log.end(), LoadText(kTextLogin));
}

struct LoginCase {
    const char* name;
    const char* greeting;   // the server's first line
    const char* onUser;     // the reply to USER; empty: 331; "cut": the connection is closed
    const char* onPass;     // the reply to PASS; empty: 230
    int attempts;
};

class RefusedLogin : public ::testing::TestWithParam<LoginCase> {
protected:
    void SetUp() override { SetLanguage(Language::English); }
};

TEST_P(RefusedLogin, OnlyAWrongLoginEndsTheRunAtOnce) {
    const LoginCase& c = GetParam();
    std::atomic<int> passes{0};
    test::ScriptedFtpServer server([&](test::ScriptedFtpServer::Session& s, const std::string& verb,
                                       const std::string&) {
        if (verb == "USER" && std::string(c.onUser) == "cut") {
            ::shutdown(s.control, SHUT_RDWR);
            return true;
        }
        if (verb == "USER" && *c.onUser) {
            s.Say(c.onUser);
            return true;
        }
        if (verb == "PASS") ++passes;
        if (verb == "PASS" && *c.onPass) {
            s.Say(c.onPass);
            return true;
        }
        return false;
    });
    server.SetGreeting(c.greeting);
    EngineSite site(std::make_shared<StandardFarSides>(DriveMap{}, true));
    site.entry.serverUrl = "127.0.0.1:" + std::to_string(server.Port());
    site.entry.login = "someone@u";
    site.entry.password = "wrong";
    site.entry.timeout = 10;
    site.dir.Write("here/a.txt", "a\n");
    site.Load();
    const TransferResult result = site.UpdateAll();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.errorCode, 0);
    EXPECT_EQ(Attempts(site), c.attempts) << site.LogText();
    const bool refused = c.attempts == 1;
    EXPECT_EQ(Count(site.LogText(), LoadText(kTextLoginRefusedNotRetried)), refused ? 1 : 0) << site.LogText();
    if (*c.onPass) {
        EXPECT_EQ(passes.load(), c.attempts);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RefusedLogin,
    ::testing::Values(
        LoginCase{"WrongPassword", "220 ready", "", "530 Login incorrect.", 1},
        LoginCase{"UnknownUser", "220 ready", "530 Not logged in.", "", 1},
        LoginCase{"BannedAfterFailures", "220 ready", "", "530 Too many failed login attempts.", 1},
        LoginCase{"BusyAtGreeting", "421 Too many users, try later.", "", "", 3},
        LoginCase{"BusyAtUser", "220 ready", "421 Service not available.", "", 3},
        LoginCase{"CutAtUser", "220 ready", "cut", "", 3},
        LoginCase{"AccountFull", "220 ready", "",
                  "530 Sorry, the maximum number of clients (4) for this user are already connected.", 3}),
    [](const ::testing::TestParamInfo<LoginCase>& param) { return std::string(param.param.name); });

// A real server refusing the password: one PASS, one refusal in the log, however many retries.
TEST(RefusedLoginServer, AWrongPasswordIsSentOnce) {
    SetLanguage(Language::English);
    std::string why;
    auto server = test::TestServer::Start(test::ServerKind::Pyftpdlib, {}, &why);
    ASSERT_TRUE(server) << why;
    EngineSite site(std::make_shared<StandardFarSides>(DriveMap{}, true));
    enginetest::LogInTo(site.entry, *server);
    site.entry.password = server->Password() + "x";
    site.entry.timeout = 10;
    site.dir.Write("here/a.txt", "a\n");
    site.Load();
    EXPECT_FALSE(site.UpdateAll().ok);
    const std::string log = site.LogText();
    EXPECT_EQ(Attempts(site), 1) << log;
    EXPECT_EQ(Count(log, "Authentication failed"), 1) << log;
    EXPECT_EQ(Count(log, LoadText(kTextLoginRefusedNotRetried)), 1) << log;
    EXPECT_FALSE(std::filesystem::exists(server->Site() / "a.txt"));

    // The right password on the same entry then works: nothing was remembered against it.
    site.entry.password = server->Password();
    site.Load();
    EXPECT_TRUE(site.UpdateAll().ok) << site.LogText();
    EXPECT_EQ(test::ReadFile(server->Site() / "a.txt"), "a\n");
}

// ProFTPD answers a login beyond its per-user limit with 530 too, and says why: that one is
// tried again.
TEST(RefusedLoginServer, AFullAccountIsTriedAgain) {
    SetLanguage(Language::English);
    test::ServerOptions options;
    options.maxConnectionsPerUser = 1;
    std::string why;
    auto server = test::TestServer::Start(test::ServerKind::Proftpd, options, &why);
    if (!server) GTEST_SKIP() << why;
    FtpClient holder;
    FtpError err;
    ASSERT_TRUE(holder.Connect({"127.0.0.1", server->Port()}, &err)) << err.text;
    ASSERT_TRUE(holder.Login(server->User(), server->Password(), &err)) << err.text;
    EngineSite site(std::make_shared<StandardFarSides>(DriveMap{}, true));
    enginetest::LogInTo(site.entry, *server);
    site.entry.timeout = 10;
    site.entry.options.connections = 1;
    site.dir.Write("here/a.txt", "a\n");
    site.Load();
    EXPECT_FALSE(site.UpdateAll().ok);
    const std::string log = site.LogText();
    EXPECT_EQ(Attempts(site), 3) << log;
    EXPECT_EQ(Count(log, "maximum number of clients"), 3) << log;
    EXPECT_EQ(Count(log, LoadText(kTextLoginRefusedNotRetried)), 0) << log;
}

}  // namespace
}  // namespace orv
