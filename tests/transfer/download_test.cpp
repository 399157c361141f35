// Downloads: the temporary file beside the target, the listed size as the measure of what must
// arrive, and a server copy that a failed send left incomplete.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "document_site.h"
#include "engine_site.h"
#include "scripted_far_side.h"
#include "transfer_worker.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using enginetest::EngineSite;
using enginetest::Slurp;
using test::Backend;
using test::DocumentSite;

// Every entry of a folder, by name (to see what a run left behind).
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

class Downloads : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string why;
        if (!m_site.Start(GetParam(), &why)) GTEST_SKIP() << why;
    }
    DocumentSite m_site;
};

// A name of 250 bytes is legal; the temporary file beside it must not need a longer one.
TEST_P(Downloads, ALongNameIsFetchedInReverse) {
    DocumentSite& s = m_site;
    const std::string name = std::string(246, 'n') + ".gif";
    const std::string page = std::string(240, 'p') + ".htm";
    s.PutFar("docs/" + name, "GIF89a");
    s.PutFar("docs/" + page, "<p>\r\n");
    s.WriteHere("docs/" + name, "old");
    s.Open();
    s.doc->m_reverse = 1;
    ASSERT_TRUE(s.ReadFarListing()) << s.Log();
    ASSERT_NE(s.Node("docs/" + name), nullptr) << s.Log();
    ASSERT_TRUE(s.UpdateAll()) << s.Log();
    EXPECT_EQ(Slurp(s.Here("docs/" + name)), "GIF89a");
    // Text from a Unix server comes as it is stored; local emulation reads it as text.
    EXPECT_EQ(Slurp(s.Here("docs/" + page)), GetParam() == Backend::Local ? "<p>\n" : "<p>\r\n");
    EXPECT_EQ(Entries(s.Here("docs")), (std::vector<std::string>{name, page}));  // nothing else left
}

INSTANTIATE_TEST_SUITE_P(Backends, Downloads,
                         ::testing::Values(Backend::Local, Backend::Pyftpdlib, Backend::Vsftpd),
                         [](const ::testing::TestParamInfo<Backend>& p) { return test::BackendName(p.param); });

// The far file holds `sent`; the listing said `listed`. Only a count that agrees with the listing
// makes a good download: the rest is an incident that leaves the local file as it was and adds
// nothing to the totals.
TEST(DownloadSize, AgreesWithTheListingOrIsAnIncident) {
    const struct {
        const char* name;
        const char* sent;
        double listed;
        bool ok;
    } cases[] = {
        {"exact.bin", "0123456789", 10, true},
        {"huge.bin", "0123456789", 9223372036854775807.0, false},  // 2^63-1 listed, 10 sent
        {"short.bin", "0123456789", 11, false},
        {"beyond.bin", "0123456789", 4, false},
        {"empty.bin", "", 0, true},
        {"nothing.bin", "", 3, false},
        // Text arrives with CR LF turned into LF: between half the listed size and all of it.
        {"crlf.txt", "a\r\nb\r\n", 6, true},
        {"lf.txt", "a\nb\n", 4, true},
        {"half.txt", "a\r\nb\r\n", 100, false},
        {"over.txt", "a\r\nb\r\n", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineSite site;
        site.dir.Write(std::string("far/") + c.name, c.sent);
        site.dir.Write(std::string("here/") + c.name, "local");
        site.dir.SetTime(std::string("here/") + c.name, 1600000000);
        site.dir.SetTime(std::string("far/") + c.name, 1700000000);
        site.Load();
        ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
        memofik* node = site.Node(c.name);
        ASSERT_NE(node, nullptr);
        node->m_sizeFar = c.listed;  // what a server that lies would have listed
        FullRefresh(*site.root, true);
        ASSERT_EQ(node->State(), ST_IMPORT);
        site.stack.Clear();
        site.root->ListOperations(site.stack);
        const TransferResult result = site.runner->Run(site.Target(), 1);
        EXPECT_EQ(result.ok, c.ok) << site.LogText();
        EXPECT_EQ((node->m_flags & NF_INCIDENT) != 0, !c.ok);
        if (c.ok) {
            EXPECT_EQ(result.totalBytes, c.listed);
        } else {
            EXPECT_EQ(Slurp(site.Here(c.name)), "local");
            EXPECT_EQ(result.totalBytes, 0);
            const std::string said = LoadText(kTextWrongSize);
            EXPECT_NE(site.LogText().find(said.substr(0, said.find("%s"))), std::string::npos) << site.LogText();
        }
        EXPECT_EQ(Entries(site.Here("")), std::vector<std::string>{c.name});
    }
}

// A send cut half-way leaves the server with part of the file. Fetching it back in reverse would
// put that part over the whole local file: the run reports it and does not even open it.
TEST(DownloadOfACutCopy, IsRefusedAndReported) {
    auto script = std::make_shared<enginetest::FarScript>();
    EngineSite site(std::make_shared<enginetest::ScriptedFarSides>(script));
    site.entry.serverUrl = "ftp.example.org";
    site.entry.login = "web@acme";
    const std::string whole(5000, 'w');
    site.dir.Write("here/big.bin", whole);
    script->failWriteAfter = 2048;
    site.Load();
    ASSERT_FALSE(site.UpdateAll().ok);
    memofik* node = site.Node("big.bin");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->m_flags & (NF_FAR | NF_INCIDENT), NF_FAR | NF_INCIDENT);

    FullRefresh(*site.root, true);
    ASSERT_EQ(node->State(), ST_IMPORT);  // the incident schedules it: the worker must say no
    site.stack.Clear();
    site.root->ListOperations(site.stack);
    const TransferResult result = site.runner->Run(site.Target(), 1);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(Slurp(site.Here("big.bin")), whole);
    EXPECT_NE(site.LogText().find(FormatText(LoadText(kTextFarCopyCut), "big.bin")), std::string::npos)
        << site.LogText();
    for (const std::string& call : script->Calls()) EXPECT_NE(call, "get big.bin");
    EXPECT_TRUE(node->m_flags & NF_INCIDENT);

    // Sent whole again, the server's copy may be fetched once more.
    script->failWriteAfter = -1;
    FullRefresh(*site.root, false);
    ASSERT_EQ(node->State(), ST_EXPORT);
    ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
    EXPECT_FALSE(node->m_flags & (NF_INCIDENT | NF_FAR_CUT));
}

}  // namespace
}  // namespace orv
