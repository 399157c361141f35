// The local scan, end to end: a real folder in a temporary directory merged into a tree.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "site_rules.h"
#include "temp_dir.h"
#include "tree.h"

namespace orv {
namespace {

using test::TempDir;

// Lays out real files, symbolic links and text shortcuts in a temporary directory, runs ScanFolder
// or ScanOne over them, and checks the resulting nodes and the progress calls. SiteRules carries
// the local root, the name lists and the progress callback into the scan, so it must be filled in
// before the first call. Node paths are relative to that root and keep the shortcut's name, while
// sizes, dates and children come from the shortcut's target. The ScanTest cases share one disk
// layout and one tree root; the LocalPath and ScanAhead tests build their own.
constexpr std::uint64_t kBigSize = (std::uint64_t{5} << 30) + 7;  // past 32 bits

// site/ is the entry's local folder; elsewhere/ holds what its shortcuts point to.
class ScanTest : public ::testing::Test {
protected:
    // Builds the disk first and the rules after it. The layout has one sample of each kind of
    // entry the scan tells apart, and the counts and progress lists in the tests depend on it, so
    // adding a file or folder here changes those expectations.
    void SetUp() override {
        dir.Write("site/index.html", "hello");
        dir.SetTime("site/index.html", 1000000000);
        dir.Write("site/Images/Logo.GIF", "GIF89a");
        dir.SetTime("site/Images/Logo.GIF", 1100000000);
        dir.Write("site/.htaccess", "deny");
        dir.Write("site/README", "r");
        dir.Write("site/photo.JPG", "jpg");
        dir.Write("site/big.bin", "");
        // 5 GiB + 7 is 5368709127 bytes. Cut to 32 bits it would read 1073741831, so a narrowed
        // size shows up, while a double holds the full value exactly.
        std::filesystem::resize_file(dir / "site/big.bin", kBigSize);  // sparse

        dir.Write("elsewhere/news.htm", "news!!!");
        dir.SetTime("elsewhere/news.htm", 1200000000);
        // A relative link target counts from the folder holding the link, here site/, hence the
        // "..".
        dir.Link("../elsewhere/news.htm", "site/news.htm.lnk");
        dir.Write("elsewhere/docs/a.txt", "aa");
        dir.Write("elsewhere/docs/sub/b.htm", "bbb");
        // A shortcut can also be a text file whose first line is an absolute path. The line end,
        // CR LF or LF, is not part of the path, and later lines are not read as one.
        dir.Write("site/docs.lnk", dir / "elsewhere/docs" + "\r\nsecond line\n");
        dir.Write("site/Press.LNK", dir / "elsewhere/docs" + "\n");
        dir.Write("site/Slash.lnk", dir / "elsewhere/docs/" + "\n");
        // Its first line is not absolute, so it leads nowhere and the scan reports the file's own
        // 13 bytes: 12 characters and the newline.
        dir.Write("site/broken.lnk", "not/absolute\n");
        dir.Link("/no/such/target", "site/dangling.lnk");
        dir.Write("site/plain.lnk/c.txt", "ccc");  // a real folder, no shortcut

        // The scan takes a file of this name as a marker and sets NF_IGNORE_PARAMS on the folder
        // that holds it.
        dir.Write("site/work/0 Working copy.txt", "");
        dir.Write("site/work/page.htm", "p");
        dir.Link("..", "site/loop/up.lnk");  // back to the site folder

        rules.m_localRoot = dir / "site";
        rules.m_ignoreDots = true;
        rules.m_noext = true;
        SplitList("jpg", rules.m_ignoreList);
        SplitList("txt htm html", rules.m_textList);
        // The callback gets a view, so the path is copied into a string to outlive the call.
        rules.m_progress = [this](std::string_view path) { progress.emplace_back(path); };
    }

    memofik* Find(const char* path) { return root.FindByPath(path); }
    // Checks IsFolder before the static_cast, so a missing path and a plain file both give null.
    memodir* FindFolder(const char* path) {
        memofik* node = Find(path);
        return node && node->IsFolder() ? static_cast<memodir*>(node) : nullptr;
    }

    TempDir dir;
    SiteRules rules;
    std::vector<std::string> progress;
    memodir root{64, nullptr, "", NF_HERE | NF_FAR, 0, 0, 0, 0};
};

TEST_F(ScanTest, WholeFolderPathsFlagsSizesDates) {
    root.ScanFolder("", rules);

    // Only these bits are compared, so a row does not depend on other flags the scan may set.
    constexpr NodeFlags kChecked = NF_HERE | NF_FOLDER | NF_SHORTCUT | NF_ASCII | NF_IGNORE_PARAMS;
    struct Expect {
        const char* path;
        NodeFlags flags;  // within kChecked
        double size;
        SiteTime date;  // -1: not checked
    };
    const Expect expected[] = {
        {"index.html", NF_HERE | NF_ASCII, 5, 1000000000},
        {"Images", NF_HERE | NF_FOLDER, 0, -1},
        {"Images/Logo.GIF", NF_HERE, 6, 1100000000},
        {".htaccess", NF_HERE | NF_IGNORE_PARAMS, 4, -1},
        {"README", NF_HERE, 1, -1},  // the scan never renames
        {"photo.JPG", NF_HERE | NF_IGNORE_PARAMS, 3, -1},
        {"big.bin", NF_HERE, static_cast<double>(kBigSize), -1},
        {"news.htm.lnk", NF_HERE | NF_SHORTCUT | NF_ASCII, 7, 1200000000},
        {"docs.lnk", NF_HERE | NF_FOLDER | NF_SHORTCUT, 0, -1},
        {"docs.lnk/a.txt", NF_HERE | NF_ASCII, 2, -1},
        {"docs.lnk/sub/b.htm", NF_HERE | NF_ASCII, 3, -1},
        {"Press.LNK/a.txt", NF_HERE | NF_ASCII, 2, -1},
        {"Slash.lnk/a.txt", NF_HERE | NF_ASCII, 2, -1},
        // What is no shortcut stands for itself, as its local path does.
        {"broken.lnk", NF_HERE | NF_SHORTCUT, 13, -1},
        {"plain.lnk", NF_HERE | NF_FOLDER | NF_SHORTCUT, 0, -1},
        {"plain.lnk/c.txt", NF_HERE | NF_ASCII, 3, -1},
        {"dangling.lnk", NF_HERE, 0, 0},
        {"work", NF_HERE | NF_FOLDER | NF_IGNORE_PARAMS, 0, -1},
        {"work/page.htm", NF_HERE | NF_ASCII, 1, -1},
        {"loop/up.lnk", NF_HERE | NF_FOLDER | NF_SHORTCUT, 0, -1},
    };
    for (const Expect& e : expected) {
        const memofik* node = Find(e.path);
        ASSERT_NE(node, nullptr) << e.path;
        EXPECT_EQ(node->m_path, e.path);  // letter case as on disk
        EXPECT_EQ(node->m_flags & kChecked, e.flags) << e.path;
        EXPECT_EQ(node->m_sizeHere, e.size) << e.path;
        // Zero is a real expectation: the dangling link has no target to take a date from, so its
        // node must show 0.
        if (e.date >= 0) {
            EXPECT_EQ(node->m_dateHere, e.date) << e.path;
        }
    }
    // Ignored entries count too: .htaccess and photo.JPG are flagged but stay in the tree.
    EXPECT_EQ(root.ChildCount(), 15);
    EXPECT_EQ(FindFolder("loop/up.lnk")->ChildCount(), 0);  // the loop is not followed
    // A folder is reported after its subfolders, and siblings come in byte order, so "Slash.lnk"
    // precedes "docs.lnk". The looping link is reported although it is not entered, and the root
    // itself is not reported.
    EXPECT_EQ(progress, (std::vector<std::string>{"Images", "Press.LNK/sub", "Press.LNK", "Slash.lnk/sub",
                                                  "Slash.lnk", "docs.lnk/sub", "docs.lnk", "loop/up.lnk",
                                                  "loop", "plain.lnk", "work"}));

    // The marker excludes everything below its folder once inheritance runs.
    root.SetIgnoreInherited(false);
    EXPECT_NE(Find("work/page.htm")->m_flags & NF_IGNORE_INHERITED, 0u);
    EXPECT_EQ(Find("docs.lnk/a.txt")->m_flags & NF_EXCLUDED_MASK, 0u);
}

TEST_F(ScanTest, MergesIntoKnownNodesAndAddsNoSecondNode) {
    // As read from the snapshot: lower case, present Far only.
    auto images = std::make_unique<memodir>(4, &root, "images", NF_FAR, 0, 0, 0, 0);
    // The raw pointer is taken before the move gives the node to the root. It stays usable only if
    // the scan updates known nodes in place, which the pointer comparisons below check.
    memodir* known = images.get();
    root.AppendChild(std::move(images));
    // The last four arguments are the dates here and far, then the sizes here and far; 900 is the
    // far date that must survive the local scan.
    known->AppendChild(std::make_unique<memofik>(known, "images/logo.gif", NF_FAR, 0, 900, 0, 6));
    memofik* logo = known->Child(0);

    root.ScanFolder("", rules);
    EXPECT_EQ(Find("Images"), known);
    EXPECT_EQ(Find("Images/Logo.GIF"), logo);
    EXPECT_EQ(logo->m_path, "Images/Logo.GIF");
    EXPECT_EQ(logo->m_flags & (NF_HERE | NF_FAR), NF_HERE | NF_FAR);
    EXPECT_EQ(logo->m_dateFar, 900);

    // A second scan must match its own nodes again, also those below a shortcut folder, or the
    // child counts would grow.
    const int before = root.ChildCount();
    root.ScanFolder("", rules);
    EXPECT_EQ(root.ChildCount(), before);
    EXPECT_EQ(known->ChildCount(), 1);
    EXPECT_EQ(FindFolder("docs.lnk/sub")->ChildCount(), 1);
}

TEST_F(ScanTest, ScanOneRefreshesOrAddsOneEntry) {
    root.ScanFolder("", rules);
    memodir* images = FindFolder("Images");
    ASSERT_NE(images, nullptr);
    memofik* logo = Find("Images/Logo.GIF");

    dir.Write("site/Images/Logo.GIF", "GIF89a-longer");
    dir.SetTime("site/Images/Logo.GIF", 1300000000);
    // ScanOne takes a name inside its folder, not a path from the root. The known node gets the
    // new size, 6 + 7 = 13 bytes, and the new date.
    images->ScanOne("Logo.GIF", rules);
    EXPECT_EQ(images->ChildCount(), 1);
    EXPECT_EQ(Find("Images/Logo.GIF"), logo);
    EXPECT_EQ(logo->m_sizeHere, 13);
    EXPECT_EQ(logo->m_dateHere, 1300000000);

    // A name that is not on the disk adds no node.
    images->ScanOne("absent.png", rules);
    EXPECT_EQ(images->ChildCount(), 1);

    dir.Write("site/Images/New.txt", "n");
    images->ScanOne("New.txt", rules);
    // Asserted, not just expected, because Child(1) is read next and needs a second child.
    ASSERT_EQ(images->ChildCount(), 2);
    EXPECT_EQ(images->Child(1)->m_path, "Images/New.txt");
    EXPECT_NE(images->Child(1)->m_flags & NF_ASCII, 0u);

    // Below a shortcut folder the entry is read from the target.
    dir.Write("elsewhere/docs/sub/b.htm", "changed");
    memodir* sub = FindFolder("docs.lnk/sub");
    // The write went to elsewhere/, so the size can only change from 3 to 7 if docs.lnk is
    // resolved on the way to the file.
    sub->ScanOne("b.htm", rules);
    EXPECT_EQ(sub->ChildCount(), 1);
    EXPECT_EQ(Find("docs.lnk/sub/b.htm")->m_sizeHere, 7);
}

TEST_F(ScanTest, MissingFolderContributesNothing) {
    root.AppendChild(std::make_unique<memofik>(&root, "kept.htm", NF_FAR, 0, 5, 0, 1));
    // A folder that is not there, and no folder at all (which must not mean the disk's root).
    for (const std::string& localRoot : {dir / "absent", std::string()}) {
        rules.m_localRoot = localRoot;
        root.ScanFolder("", rules);
        // "etc" is the probe for the empty root: simply joined with a slash it would become
        // "/etc", which exists on Unix systems and would appear as a second child.
        root.ScanOne("etc", rules);
        ASSERT_EQ(root.ChildCount(), 1) << localRoot;
        EXPECT_EQ(root.Child(0)->m_flags & NF_HERE, 0u);
        EXPECT_TRUE(progress.empty());
    }
}

TEST(LocalPath, ResolvesShortcutComponents) {
    TempDir dir;
    dir.Write("elsewhere/docs/a.txt", "aa");
    dir.Write("site/docs.lnk", dir / "elsewhere/docs" + "\n");
    dir.Write("site/Press.LNK", dir / "elsewhere/docs" + "\n");
    dir.Link("../elsewhere/docs", "site/rel.lnk");
    dir.Write("site/broken.lnk", "relative\n");
    const std::string root = dir / "site";
    struct Case {
        std::string relative;
        std::string local;
    };
    // A text shortcut is replaced by its absolute target, while a relative link is joined to the
    // folder that holds it, with the ".." left in. A ".lnk" name that leads nowhere stays an
    // ordinary path component.
    const Case cases[] = {
        {"", root},
        {"a/b.htm", root + "/a/b.htm"},
        {"docs.lnk", dir / "elsewhere/docs"},
        {"docs.lnk/a.txt", dir / "elsewhere/docs/a.txt"},
        {"Press.LNK/a.txt", dir / "elsewhere/docs/a.txt"},
        {"rel.lnk/a.txt", root + "/../elsewhere/docs/a.txt"},
        {"broken.lnk/a.txt", root + "/broken.lnk/a.txt"},
        {"missing.lnk", root + "/missing.lnk"},
    };
    for (const Case& c : cases) EXPECT_EQ(LocalPath(c.relative, root), c.local) << c.relative;
    // A root that already ends in a slash must not give a double one.
    EXPECT_EQ(LocalPath("a", root + "/"), root + "/a");
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Subfolders are listed ahead on other threads; the tree and the progress order must be those of
// a plain depth-first scan, and a link back to a folder being scanned must still stop the descent.
TEST(ScanAhead, DepthFirstResultWithLinkLoopAndShortcut) {
    test::TempDir dir;
    dir.Write("site/a/p.htm", "p");
    dir.Write("site/a/x/q.htm", "qq");
    // From site/a/x, "../.." is the site folder itself, so following it would start the whole scan
    // again.
    dir.Link("../..", "site/a/x/back");  // a plain link, so it is read ahead
    dir.Write("site/b/r.htm", "r");
    dir.Write("site/b/y/z/s.htm", "sss");
    dir.Write("elsewhere/t/u/v.htm", "vvvv");
    dir.Link("../elsewhere/t", "site/c.lnk");
    SiteRules rules;
    rules.m_localRoot = dir / "site";
    std::vector<std::string> progress;
    rules.m_progress = [&](std::string_view path) { progress.emplace_back(path); };

    // Children come before their parent and siblings in name order, whichever listing finishes
    // first.
    const std::vector<std::string> expected = {"a/x/back", "a/x", "a",       "b/y/z",
                                               "b/y",      "b",   "c.lnk/u", "c.lnk"};
    // Thread timing differs from run to run, so one pass could be right by luck. Each round starts
    // with a new root and an empty progress list, so nothing is merged from the round before.
    for (int round = 0; round < 10; ++round) {
        progress.clear();
        memodir root{4, nullptr, "", NF_HERE, 0, 0, 0, 0};
        root.ScanFolder("", rules);
        ASSERT_EQ(progress, expected) << "round " << round;
        memofik* back = root.FindByPath("a/x/back");
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(back->IsFolder());
        // The link still gets its folder node, but no children below it.
        EXPECT_EQ(static_cast<memodir*>(back)->ChildCount(), 0);
        memofik* s = root.FindByPath("b/y/z/s.htm");
        ASSERT_NE(s, nullptr);
        // "s.htm" and "v.htm" have lengths that no other file here has, so a listing attached to
        // the wrong folder would show.
        EXPECT_EQ(s->m_sizeHere, 3);
        memofik* v = root.FindByPath("c.lnk/u/v.htm");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->m_sizeHere, 4);
    }
}

}  // namespace
}  // namespace orv
