// The password in the log: masked exactly where it can appear (the PASS line, a reply quoting
// the command or the password), whatever its length, and nowhere else.

#include <gtest/gtest.h>

#include <string>

#include "ftp_client.h"
#include "ftp_control.h"
#include "recording_observer.h"
#include "scripted_ftp_server.h"

namespace orv {
namespace {

TEST(PasswordMask, QuotationsOfTheCommandOrThePassword) {
    const struct {
        const char* text;
        const char* secret;
        const char* masked;
    } cases[] = {
        {"230 logged in with PASS ab", "ab", "230 logged in with PASS ****"},
        {"530 'pass  ab': refused", "ab", "530 'pass  ****': refused"},
        {"530 password \"x\" refused", "x", "530 password \"****\" refused"},
        {"530 password 'x' refused, 'x'", "x", "530 password '****' refused, '****'"},
        // Ordinary text stays as it is, a common word as password or not.
        {"230 User logged in, proceed", "logged", "230 User logged in, proceed"},
        {"230 User in", "in", "230 User in"},
        {"230 BYPASS ab", "ab", "230 BYPASS ab"},
        {"530 PASS", "", "530 PASS"},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskQuotedSecret(c.text, "PASS", c.secret), c.masked) << c.text;
}

// A login whose server answers PASS with `reply` and CWD with "250 <password> is a folder name".
TEST(PasswordMask, TheLogOfALogin) {
    const struct {
        const char* password;
        const char* reply;
        const char* logged;
    } cases[] = {
        {"ab", "230 logged in with PASS ab", "< 230 logged in with PASS ****"},
        {"x", "230 password 'x' accepted", "< 230 password '****' accepted"},
        {"logged", "230 User logged in, proceed", "< 230 User logged in, proceed"},
        {"secret-pass", "230 'PASS secret-pass' ok", "< 230 'PASS ****' ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        const std::string reply = c.reply;
        const std::string password = c.password;
        test::ScriptedFtpServer server(
            [&](test::ScriptedFtpServer::Session& s, const std::string& verb, const std::string&) {
                if (verb == "PASS") s.Say(reply);
                if (verb == "CWD") s.Say("250 " + password + " is a folder name");
                return verb == "PASS" || verb == "CWD";
            });
        test::RecordingObserver log;
        FtpClient ftp(&log);
        ftp.SetTimeouts(FtpTimeouts::FromSeconds(5));
        FtpError err;
        ASSERT_TRUE(ftp.Connect({"127.0.0.1", server.Port()}, &err)) << err.text;
        ASSERT_TRUE(ftp.Login("user", password, &err)) << err.text;
        ASSERT_TRUE(ftp.ChangeDir("somewhere", &err)) << err.text;
        ftp.Quit();
        const std::string all = log.Log();
        EXPECT_NE(all.find("> PASS ****\n"), std::string::npos) << all;
        EXPECT_NE(all.find(std::string(c.logged) + "\n"), std::string::npos) << all;
        EXPECT_EQ(ftp.LoginReplyText(), std::string(c.logged).substr(2));
        // Later replies are not searched: a password that is a word leaves them readable.
        EXPECT_NE(all.find("< 250 " + password + " is a folder name\n"), std::string::npos) << all;
    }
}

}  // namespace
}  // namespace orv
