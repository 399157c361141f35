// Text files on servers that say they are Unix systems go as the bytes they are, both ways; on
// the others in ASCII type, as before.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine_site.h"
#include "test_servers.h"
#include "texts.h"
#include "server_site.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using enginetest::EngineSite;
using enginetest::Slurp;
using test::ServerKind;
using test::ServerOptions;
using test::TestServer;

constexpr std::int64_t kOld = 1600000000;
constexpr std::int64_t kNew = 1700000000;

const std::string kLf = "#!/bin/sh\necho ok\n";
const std::string kCrLf = "<p>one</p>\r\n<p>two</p>\r\n";

struct Server {
    ServerKind kind;
    std::string systemReply;  // empty: the server's own
    bool unix;
};
void PrintTo(const Server& s, std::ostream* out) {
    *out << test::KindName(s.kind) << ' ' << s.systemReply;
}

class TextLineEnds : public enginetest::ServerSite, public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override {
        std::string why;
        ServerOptions options;
        options.systemReply = GetParam().systemReply;
        if (!Start(GetParam().kind, options, why)) GTEST_SKIP() << why;
    }
    std::size_t Count(const std::string& text) const {
        const std::string log = m_site->LogText();
        std::size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    // The log line of the decision, up to its "%s".
    static std::string Decision(int id) {
        const std::string text = LoadText(id);
        return text.substr(0, text.find("%s"));
    }
};

TEST_P(TextLineEnds, SentAndFetched) {
    EngineSite& site = *m_site;
    site.dir.Write("here/cgi/run.cgi", kLf);
    site.dir.Write("here/page.html", kCrLf);
    site.dir.Write("here/notes.txt", kLf);
    site.Load();
    ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();

    const std::string cgi = Slurp(Remote("cgi/run.cgi"));
    const std::string page = Slurp(Remote("page.html"));
    if (GetParam().unix) {
        EXPECT_EQ(cgi, kLf);
        EXPECT_EQ(page, kCrLf);  // a CR LF file stays CR LF
    } else {
        // ASCII type: the server decides; pyftpdlib stores its own line ends.
        EXPECT_EQ(cgi, kLf);
        EXPECT_EQ(page, "<p>one</p>\n<p>two</p>\n");
    }
    // Said once by each connection, never per file.
    EXPECT_EQ(Count(Decision(GetParam().unix ? 880 : 881)), Count("230 ")) << site.LogText();
    EXPECT_EQ(Count(Decision(GetParam().unix ? 881 : 880)), 0u);

    // The other way: fetched from the server into the local folder.
    PutRemote("notes.txt", "a\r\nb\nc\r\n", kNew);
    site.dir.SetTime("here/notes.txt", kOld);
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    FullRefresh(*site.root, true);
    ASSERT_EQ(site.Node("notes.txt")->State(), ST_IMPORT);
    ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
    const std::string fetched = Slurp(site.Here("notes.txt"));
    if (GetParam().unix)
        EXPECT_EQ(fetched, "a\r\nb\nc\r\n");
    else
        EXPECT_EQ(fetched.find("\r\n"), std::string::npos) << fetched;
}

INSTANTIATE_TEST_SUITE_P(Servers, TextLineEnds,
                         ::testing::Values(Server{ServerKind::Vsftpd, "", true},
                                           Server{ServerKind::Pyftpdlib, "", true},
                                           Server{ServerKind::Pyftpdlib, "215 Windows_NT", false}),
                         [](const ::testing::TestParamInfo<Server>& param) {
                             if (!param.param.unix) return std::string("NotUnix");
                             return std::string(param.param.kind == ServerKind::Vsftpd ? "Vsftpd" : "Pyftpdlib");
                         });

}  // namespace
}  // namespace orv
