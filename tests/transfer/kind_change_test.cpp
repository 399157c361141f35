// A name that changes kind between two runs: the folder "foo/" becomes a file "foo" and the file
// "bar" becomes a folder "bar/", both in the same update. One run must erase what the old kind
// held before the new kind is created or sent, in both directions, on every far side.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document_site.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::Backend;
using test::DocumentSite;

std::string Slurp(const fs::path& path) {
    return fs::is_regular_file(path) ? test::ReadFile(path) : std::string("<not a file>");
}

class KindChange : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string why;
        if (!m_site.Start(GetParam(), &why)) GTEST_SKIP() << why;
    }
    DocumentSite m_site;
};

// Normal direction: the local folder changes, the server follows in one update.
TEST_P(KindChange, TheServerFollowsTheLocalFolderInOneUpdate) {
    DocumentSite& s = m_site;
    s.WriteHere("foo/inner/a.htm", "<p>a</p>\n");
    s.WriteHere("foo/b.gif", "GIF");
    s.WriteHere("bar", "old bar");
    s.Open();
    ASSERT_TRUE(s.UpdateAll()) << s.Log();
    ASSERT_TRUE(fs::is_directory(s.Far("foo/inner")));

    fs::remove_all(s.Here("foo"));
    fs::remove(s.Here("bar"));
    s.WriteHere("foo", "now a file", DocumentSite::kNew);
    s.WriteHere("bar/c.gif", "GIF c", DocumentSite::kNew);
    s.Open();
    s.doc->Entry().retries = 1;  // no second chance: the first attempt must do it all
    ASSERT_TRUE(s.UpdateAll()) << s.Log();
    EXPECT_EQ(Slurp(s.Far("foo")), "now a file");
    EXPECT_EQ(Slurp(s.Far("bar/c.gif")), "GIF c");

    s.Open();  // in step from what was saved
    for (const char* path : {"foo", "bar", "bar/c.gif"}) {
        memofik* node = s.Node(path);
        ASSERT_NE(node, nullptr) << path;
        EXPECT_TRUE(node->State() == ST_FILE_OK || node->State() == ST_FOLDER_OK) << path << " " << node->State();
    }
    EXPECT_EQ(s.Node("foo/b.gif"), nullptr);
}

// Reverse direction: the server changes, the local folder follows in one update.
TEST_P(KindChange, TheLocalFolderFollowsTheServerInReverse) {
    DocumentSite& s = m_site;
    s.PutFar("foo/inner/a.htm", "<p>a</p>\n");
    s.PutFar("foo/b.gif", "GIF");
    s.PutFar("bar", "old bar");
    s.Open();
    s.doc->m_reverse = 1;
    ASSERT_TRUE(s.ReadFarListing()) << s.Log();
    ASSERT_TRUE(s.UpdateAll()) << s.Log();
    ASSERT_TRUE(fs::is_directory(s.Here("foo/inner")));
    ASSERT_EQ(Slurp(s.Here("bar")), "old bar");

    fs::remove_all(s.Far("foo"));
    fs::remove(s.Far("bar"));
    s.PutFar("foo", "now a file", DocumentSite::kNew);
    s.PutFar("bar/c.gif", "GIF c", DocumentSite::kNew);
    s.Open();
    s.doc->m_reverse = 1;
    s.doc->Entry().retries = 1;
    ASSERT_TRUE(s.ReadFarListing()) << s.Log();
    ASSERT_TRUE(s.UpdateAll()) << s.Log();
    EXPECT_EQ(Slurp(s.Here("foo")), "now a file");
    EXPECT_EQ(Slurp(s.Here("bar/c.gif")), "GIF c");
    EXPECT_EQ(s.Node("foo/b.gif"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, KindChange,
                         ::testing::Values(Backend::Local, Backend::Pyftpdlib, Backend::Vsftpd),
                         [](const ::testing::TestParamInfo<Backend>& p) { return test::BackendName(p.param); });

}  // namespace
}  // namespace orv
