// UTF-8 against real servers: a converted UTF-8 page arrives with its characters whole, and
// names in UTF-8 and in Latin-1 go to the server and come back in its listing as their bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "comparison.h"
#include "engine_site.h"
#include "test_servers.h"
#include "transfer_session.h"
#include "server_site.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using enginetest::EngineSite;
using enginetest::Slurp;
using test::ServerKind;
using test::TestServer;

class Utf8OnServers : public enginetest::ServerSite, public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        std::string why;
        if (!Start(GetParam(), {}, why)) GTEST_SKIP() << why;
    }
};

// Text files go as their bytes to these Unix servers; elsewhere the server may store CR LF.
std::string WithoutCr(std::string s) {
    std::erase(s, '\r');
    return s;
}

TEST_P(Utf8OnServers, ConvertedUtf8PageArrivesWithItsCharactersWhole) {
    EngineSite& site = *m_site;
    site.dir.Write("keys.pmt", "#apport Auteur\nJos\xC3\xA9 \xC2\xA7" "Ville\xC2\xA7\n#apport Ville\nS\xC3\xA8te\n");
    site.entry.convert = 1;
    site.entry.convertFile = site.dir / "keys.pmt";
    // "é" and "§" each cut by a 1,024-byte chunk boundary, a stray Windows-1252 letter after.
    const std::string head = "<html><head><meta charset=\"utf-8\"></head><body>\n";
    const std::string pad(1023 - head.size(), 'x');
    const std::string page = head + pad + "\xC3\xA9" + std::string(1022, 'y') + "\xC2\xA7" "auteur\xC2\xA7 \xC2\xA9 \xE9\n";
    site.dir.Write("here/index.html", page);
    site.dir.Write("here/notes.txt", "fa\xC3\xA7" "ade \xC2\xA7Ville\xC2\xA4\n");
    site.Load();
    ASSERT_TRUE(site.UpdateAll().ok) << Log();
    EXPECT_EQ(WithoutCr(Slurp(Remote("index.html"))),
              head + pad + "&eacute;" + std::string(1022, 'y') + "Jos&eacute; S&egrave;te &#169; &eacute;\n");
    EXPECT_EQ(WithoutCr(Slurp(Remote("notes.txt"))), "fa\xC3\xA7" "ade S\xC3\xA8te\n");
}

TEST_P(Utf8OnServers, NamesInUtf8AndLatin1GoAcrossAndComeBack) {
    EngineSite& site = *m_site;
    const std::string utf8Name = "caf\xC3\xA9 \xE2\x82\xAC.gif";
    const std::string latin1Name = "caf\xE9.gif";
    const std::string folder = "d\xE9j\xE0";  // a Latin-1 folder, with a file inside
    site.dir.Write("here/" + utf8Name, "one");
    site.dir.Write("here/" + latin1Name, "two");
    site.dir.MakeDir("here/" + folder);
    site.dir.Write("here/" + folder + "/x.gif", "three");
    site.Load();
    ASSERT_TRUE(site.UpdateAll().ok) << Log();
    EXPECT_EQ(Slurp(Remote(utf8Name)), "one");
    EXPECT_EQ(Slurp(Remote(latin1Name)), "two");
    EXPECT_EQ(Slurp(Remote(folder + "/x.gif")), "three");
    EXPECT_NE(Log().find(latin1Name), std::string::npos) << "the log names the file as it is";

    // A snapshot that knows nothing: the server's listing alone brings every name back, with
    // one more Latin-1 name that is only there.
    const std::string farOnly = "\xE0 l\xE0-bas.gif";
    test::WriteFile(Remote(farOnly), "four");
    m_server->Adopt(Remote(farOnly));
    site.NewTree();
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << Log();
    const std::pair<std::string, double> listed[] = {
        {utf8Name, 3}, {latin1Name, 3}, {folder + "/x.gif", 5}, {farOnly, 4}};
    for (const auto& [name, size] : listed) {
        memofik* node = site.Node(name);
        ASSERT_NE(node, nullptr) << name << "\n" << Log();
        EXPECT_NE(node->m_flags & NF_FAR, 0u) << name;
        EXPECT_EQ(node->m_sizeFar, size) << name;
    }
    // The to-do report names it as it is, and the update erases it by that name.
    std::string report;
    const memofik* nodes[] = {site.root.get()};
    (void)BuildReport(report, site.entry, site.rules, nodes, 1);
    EXPECT_NE(report.find("ERASE FAR " + farOnly + "\r\n"), std::string::npos) << report;
    ASSERT_TRUE(site.UpdateAll().ok) << Log();
    EXPECT_FALSE(fs::exists(Remote(farOnly)));
}

INSTANTIATE_TEST_SUITE_P(Servers, Utf8OnServers, ::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd),
                         [](const ::testing::TestParamInfo<ServerKind>& p) {
                             return p.param == ServerKind::Pyftpdlib ? std::string("pyftpdlib")
                                                                     : std::string("vsftpd");
                         });

}  // namespace
}  // namespace orv
