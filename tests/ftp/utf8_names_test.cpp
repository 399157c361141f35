// Names and the UTF8 feature: OPTS UTF8 ON only when FEAT offers it, and names that are not
// UTF-8 sent and parsed as the bytes they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ftp_client.h"
#include "ftp_listing.h"
#include "scripted_ftp_server.h"

namespace orv {
namespace {

TEST(Utf8Names, OptsUtf8OnOnlyWhenOffered) {
    const struct {
        const char* feat;
        bool sent;
    } cases[] = {
        {"211-Features:\r\n MDTM\r\n UTF8\r\n SIZE\r\n211 End", true},
        {"211-Features:\r\n utf8\r\n211 End", true},
        {"211-Features:\r\n MDTM\r\n211 End", false},
        {"500 FEAT not understood", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feat);
        std::vector<std::string> lines;
        test::ScriptedFtpServer server(
            [&](test::ScriptedFtpServer::Session& s, const std::string& verb, const std::string& line) {
                lines.push_back(line);
                if (verb == "FEAT") s.Say(c.feat);
                if (verb == "OPTS") s.Say("501 no options here");  // a refusal changes nothing
                if (verb == "CWD") s.Say("250 ok");
                return verb == "FEAT" || verb == "OPTS" || verb == "CWD";
            });
        FtpClient ftp;
        ftp.SetTimeouts(FtpTimeouts::FromSeconds(5));
        FtpError err;
        ASSERT_TRUE(ftp.Connect({"127.0.0.1", server.Port()}, &err)) << err.text;
        ASSERT_TRUE(ftp.Login("user", "pw", &err)) << err.text;
        // A Latin-1 name goes out as its bytes, untouched by the UTF-8 option.
        ASSERT_TRUE(ftp.ChangeDir("d\xE9j\xE0", &err)) << err.text;
        ftp.Quit();
        const auto count = std::count(lines.begin(), lines.end(), std::string("OPTS UTF8 ON"));
        EXPECT_EQ(count, c.sent ? 1 : 0);
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("CWD d\xE9j\xE0")), lines.end());
    }
}

TEST(Utf8Names, ListingsKeepNameBytes) {
    const std::string names[] = {"caf\xC3\xA9 \xE2\x82\xAC.htm", "caf\xE9.htm", "\xFF\xFE", "a\xC3"};
    for (const std::string& name : names) {
        FindRecord list;
        ASSERT_TRUE(ParseListLine("-rw-r--r-- 1 u g 5 Dec 01 10:00 " + name, ListingClock{1796212800}, &list));
        EXPECT_EQ(list.name, name);
        FindRecord mlsd;
        ASSERT_TRUE(ParseMlsdLine("type=file;size=5;modify=20261201100000; " + name, &mlsd));
        EXPECT_EQ(mlsd.name, name);
    }
}

}  // namespace
}  // namespace orv
