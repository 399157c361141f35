#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "parameters_file.h"
#include "robots_file.h"
#include "temp_dir.h"
#include "texts.h"
#include "tree_builder.h"
#include "vasko_doc.h"

namespace orv {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A tree with denied nodes at several depths:
//   private/ (denied; its own denied child must not be listed), docs/draft.htm (denied),
//   docs/ok.htm, links/old.lnk (denied shortcut), readme.noext (denied), docs/sub/ (denied).
struct DeniedTree {
    DeniedTree() {
        memodir& priv = test::AddFolder(*root, "private", NF_HERE | NF_DENY);
        test::AddFile(priv, "secret.htm", NF_HERE | NF_DENY);
        docs = &test::AddFolder(*root, "docs", NF_HERE);
        test::AddFile(*docs, "draft.htm", NF_HERE | NF_DENY);
        test::AddFile(*docs, "ok.htm", NF_HERE);
        test::AddFolder(*docs, "sub", NF_HERE | NF_DENY);
        memodir& links = test::AddFolder(*root, "links", NF_HERE);
        test::AddFile(links, "old.lnk", NF_HERE | NF_SHORTCUT | NF_DENY);
        test::AddFile(*root, "readme.noext", NF_HERE | NF_DENY);
    }
    std::unique_ptr<memodir> root = test::MakeRoot();
    memodir* docs = nullptr;
};

TEST(RobotsText, DisallowLinesInTreeOrderWithCrLf) {
    DeniedTree t;
    EXPECT_EQ(RobotsText(*t.root, true),
              "User-agent: *\r\n"
              "Disallow: /private/\r\n"
              "Disallow: /docs/draft.htm\r\n"
              "Disallow: /docs/sub/\r\n"
              "Disallow: /links/old\r\n"
              "Disallow: /readme\r\n");
    // Without the ".noext" option the name is the file's own.
    EXPECT_NE(RobotsText(*t.root, false).find("Disallow: /readme.noext\r\n"), std::string::npos);
    // For a folder: paths relative to it, nothing from outside it.
    EXPECT_EQ(RobotsText(*t.docs, true), "User-agent: *\r\nDisallow: /draft.htm\r\nDisallow: /sub/\r\n");

    auto empty = test::MakeRoot();
    test::AddFile(*empty, "index.htm", NF_HERE);
    const std::string none = RobotsText(*empty, false);
    EXPECT_EQ(none, "User-agent: *\r\n");
    EXPECT_EQ(none.size(), 15u);
}

TEST(RobotsText, DeniedFolderGeneratedForItselfDeniesEverything) {
    auto root = test::MakeRoot();
    memodir& docs = test::AddFolder(*root, "docs", NF_HERE | NF_DENY);
    test::AddFile(docs, "a.htm", NF_HERE | NF_DENY);
    EXPECT_EQ(RobotsText(docs, false), "User-agent: *\r\nDisallow: /\r\n");
    root->m_flags |= NF_DENY;
    EXPECT_EQ(RobotsText(*root, false), "User-agent: *\r\nDisallow: /\r\n");
}

// A local name may hold bytes that end a line, start a comment or read as an escape: each stays
// inside its own line, percent-encoded.
TEST(RobotsText, HostileNamesStayOnTheirLine) {
    auto root = test::MakeRoot();
    test::AddFile(*root, "a b#c%41.htm", NF_HERE | NF_DENY);
    test::AddFile(*root, "x\r\nDisallow: /\n", NF_HERE | NF_DENY);
    test::AddFile(*root, std::string("nul\0tab\t", 8), NF_HERE | NF_DENY);
    EXPECT_EQ(RobotsText(*root, false),
              "User-agent: *\r\n"
              "Disallow: /a%20b%23c%2541.htm\r\n"
              "Disallow: /x%0D%0ADisallow:%20/%0A\r\n"
              "Disallow: /nul%00tab%09\r\n");
}

class RecordingHost : public UiHost {
public:
    void showMessage(int textId) override { messages.push_back(textId); }
    void busyText(std::string_view) override {}
    TransferResult runTransfers(CVaskoDoc&, int) override { return {}; }
    std::vector<int> messages;
};

// An entry with robots.txt management over a small local site; the folder "links.lnk" is a
// shortcut to a folder outside the site.
class GenerateRobotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLanguage(Language::English);
        dir.MakeDir("root/0 0systeme");
        std::filesystem::copy_file(std::string(ORV_SOURCE_DIR) + "/res/system/plok",
                                   dir / "root/0 0systeme/plok");
        dir.Write("site/index.htm", "<html></html>");
        dir.Write("site/docs/draft.htm", "draft");
        dir.Write("elsewhere/old.htm", "old");
        dir.Link(dir / "elsewhere", "site/links.lnk");
        ConnectionEntry e;
        e.name = "site1";
        e.serverUrl = "ftp.example.org";
        e.login = "me";
        e.localFolder = dir / "site";
        e.manageRobots = 1;
        dir.MakeDir("root/site1");
        ASSERT_TRUE(SaveParameters(e, dir / "root"));
        doc = std::make_unique<CVaskoDoc>(host, dir / "root", "site1", dir / "root/site1/plok");
        ASSERT_TRUE(doc->OnOpenDocument());
    }

    memofik& Node(const std::string& path) {
        memofik* node = doc->Root()->FindByPath(path);
        if (!node) throw std::runtime_error("no node " + path);
        return *node;
    }

    test::TempDir dir;
    RecordingHost host;
    std::unique_ptr<CVaskoDoc> doc;
};

TEST_F(GenerateRobotsTest, WritesTheFileAndShowsItAsASend) {
    Node("docs/draft.htm").m_flags |= NF_DENY;
    ASSERT_EQ(GenerateRobots(*doc, *doc->Root()), RobotsOutcome::Written);
    const std::string expected = "User-agent: *\r\nDisallow: /docs/draft.htm\r\n";
    EXPECT_EQ(ReadAll(dir / "site/robots.txt"), expected);
    EXPECT_EQ(ReadAll(dir / "root/site1/robots.txt"), expected);  // the working copy
    memofik& robots = Node("robots.txt");
    EXPECT_TRUE(robots.m_flags & NF_HERE);
    EXPECT_EQ(robots.m_sizeHere, static_cast<double>(expected.size()));
    EXPECT_EQ(robots.State(), ST_EXPORT);
    EXPECT_TRUE(robots.m_flags & NF_ASCII);  // a text file, as the scan marks it

    // Saved: a document opened afresh has it too.
    doc.reset();
    doc = std::make_unique<CVaskoDoc>(host, dir / "root", "site1", dir / "root/site1/plok");
    ASSERT_TRUE(doc->OnOpenDocument());
    EXPECT_EQ(Node("robots.txt").m_sizeHere, static_cast<double>(expected.size()));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(GenerateRobotsTest, SameBytesAgainChangeNothing) {
    Node("index.htm").m_flags |= NF_DENY;
    ASSERT_EQ(GenerateRobots(*doc, *doc->Root()), RobotsOutcome::Written);
    dir.SetTime("site/robots.txt", 1000000000);
    const SiteTime before = Node("robots.txt").m_dateHere;
    EXPECT_EQ(GenerateRobots(*doc, *doc->Root()), RobotsOutcome::Unchanged);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "site/robots.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000);
    EXPECT_EQ(Node("robots.txt").m_dateHere, before);

    // A longer or shorter file on the disk is replaced.
    dir.Write("site/robots.txt", "User-agent: *\r\nDisallow: /index.htm\r\nDisallow: /x\r\n");
    EXPECT_EQ(GenerateRobots(*doc, *doc->Root()), RobotsOutcome::Written);
    dir.Write("site/robots.txt", "User-agent: *\r\n");
    EXPECT_EQ(GenerateRobots(*doc, *doc->Root()), RobotsOutcome::Written);
    EXPECT_EQ(ReadAll(dir / "site/robots.txt"), "User-agent: *\r\nDisallow: /index.htm\r\n");
}

TEST_F(GenerateRobotsTest, ForAFolderTheFileGoesIntoItsLocalPlace) {
    Node("docs/draft.htm").m_flags |= NF_DENY;
    auto* docs = dynamic_cast<memodir*>(&Node("docs"));
    ASSERT_NE(docs, nullptr);
    ASSERT_EQ(GenerateRobots(*doc, *docs), RobotsOutcome::Written);
    EXPECT_EQ(ReadAll(dir / "site/docs/robots.txt"), "User-agent: *\r\nDisallow: /draft.htm\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "site/robots.txt"));
    EXPECT_TRUE(Node("docs/robots.txt").m_flags & NF_HERE);

    // Through a shortcut folder: into the shortcut's target, where its children are read from.
    Node("links.lnk/old.htm").m_flags |= NF_DENY;
    auto* links = dynamic_cast<memodir*>(&Node("links.lnk"));
    ASSERT_NE(links, nullptr);
    ASSERT_EQ(GenerateRobots(*doc, *links), RobotsOutcome::Written);
    EXPECT_EQ(ReadAll(dir / "elsewhere/robots.txt"), "User-agent: *\r\nDisallow: /old.htm\r\n");
    EXPECT_TRUE(Node("links.lnk/robots.txt").m_flags & NF_HERE);
}

TEST_F(GenerateRobotsTest, OptionOffWritesNothing) {
    doc->Entry().manageRobots = 0;
    Node("index.htm").m_flags |= NF_DENY;
    EXPECT_EQ(GenerateRobots(*doc, *doc->Root()), RobotsOutcome::NotManaged);
    EXPECT_FALSE(std::filesystem::exists(dir / "site/robots.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "root/site1/robots.txt"));
    EXPECT_EQ(doc->Root()->FindByPath("robots.txt"), nullptr);
}

// The target cannot be replaced (a folder has its name): the run stops, the tree is untouched.
TEST_F(GenerateRobotsTest, TargetNotWritableStops) {
    dir.MakeDir("site/robots.txt");
    EXPECT_EQ(GenerateRobots(*doc, *doc->Root()), RobotsOutcome::Stopped);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "site/robots.txt"));
    EXPECT_EQ(doc->Root()->FindByPath("robots.txt"), nullptr);
}

}  // namespace
}  // namespace orv
