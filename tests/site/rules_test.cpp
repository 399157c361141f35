// The name rules of an entry: list splitting, the ignore test, the ".noext" renaming, text files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection_entry.h"
#include "site_rules.h"
#include "tree.h"

namespace orv {
namespace {

// Checks how name rules turn texts and option flags into decisions about single names. SplitList
// cuts a text into an ExtensionList, SiteRules holds such lists beside its flags, and its methods
// then tell whether a name is ignored, gets ".noext" or counts as text. Nodes are built without a
// parent and nothing is read from disk, so a result depends only on the rules and the path.
// SplitList adds to what a list already holds, so a list must start empty wherever exact contents
// matter. The helper here copies a list into a vector, which gtest can compare and print whole.
std::vector<std::string> Items(const ExtensionList& list) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Item(i));
    return out;
}

TEST(SplitList, SeparatorsAndEmptyPieces) {
    struct Case {
        std::string text;
        std::vector<std::string> items;
    };
    // The NUL case passes its length, 3 + 1 + 3 + 1 + 3 = 11, because a string built from the bare
    // literal would end after "gif". Runs of separators yield no empty items.
    const Case cases[] = {
        {"txt, htm;html  cgi", {"txt", "htm", "html", "cgi"}},
        {"", {}},
        {" \t,;", {}},
        {std::string("gif\0jpg\tpng", 11), {"gif", "jpg", "png"}},
        {";;.htm,x", {".htm", "x"}},  // a dot is kept: elements are taken as they stand
        {"htm\nhtml\r\ncgi\n", {"htm", "html", "cgi"}},  // the manager's lists take several lines
    };
    for (const Case& c : cases) {
        ExtensionList list;
        SplitList(c.text, list);
        EXPECT_EQ(Items(list), c.items) << "text: " << c.text;
    }
}

// With "a" and "b" at 0 and 1, "e0" lands at 2 and "e61" at 63, the last place. The remaining
// "e62" to "e69" are dropped without an error, and Add reports a full list by returning false.
// Contains ignores letter case.
TEST(SplitList, AppendsAndKeepsOnlyTheFirst64) {
    ExtensionList list;
    SplitList("a b", list);
    std::string many;
    for (int i = 0; i < 70; ++i) many += "e" + std::to_string(i) + " ";
    SplitList(many, list);
    ASSERT_EQ(list.Count(), ExtensionList::kMaxItems);
    EXPECT_EQ(list.Item(0), "a");
    EXPECT_EQ(list.Item(2), "e0");
    EXPECT_EQ(list.Item(63), "e61");
    EXPECT_FALSE(list.Add("more"));
    EXPECT_TRUE(list.Contains("E61"));
    EXPECT_FALSE(list.Contains("e62"));
}

// "stale" is put in first to show that SetFromEntry replaces a list, even with an empty one, where
// SplitList would append. The test sets no text extensions, so the four expected in m_textList are
// defaults. Backslashes in the local folder become slashes.
TEST(SiteRules, SetFromEntryTakesFolderOptionsAndLists) {
    ConnectionEntry entry;
    entry.localFolder = "C:\\web\\site";
    entry.addNoext = 1;
    entry.ignoreDotFiles = 1;
    entry.ignoreExtensions = "bak,tmp";
    entry.onlyExtensions = "";
    SiteRules rules;
    rules.m_onlyList.Add("stale");
    rules.SetFromEntry(entry);
    EXPECT_EQ(rules.m_localRoot, "C:/web/site");
    EXPECT_TRUE(rules.m_noext);
    EXPECT_TRUE(rules.m_ignoreDots);
    EXPECT_EQ(Items(rules.m_ignoreList), (std::vector<std::string>{"bak", "tmp"}));
    EXPECT_EQ(Items(rules.m_textList), (std::vector<std::string>{"txt", "htm", "html", "cgi"}));
    EXPECT_TRUE(rules.m_onlyList.Empty());
}

TEST(SiteRules, IgnoredByParameters) {
    struct Case {
        const char* name;
        bool folder;
        bool dots;
        bool noext;
        bool allowRename;
        const char* ignore;
        const char* only;
        bool ignored;
        const char* nameAfter;
    };
    // The dot rule looks at the first character only and spares folders. "page.HTM" is in both
    // lists and stays, so the only-list wins over the ignore list. "file." has a dot but an empty
    // extension, which is not the same as having none: it fails the only-list, while "README"
    // without renaming passes.
    const Case cases[] = {
        {".htaccess", false, true, false, false, "", "", true, ".htaccess"},
        {".htaccess", false, false, false, false, "", "", false, ".htaccess"},
        {"a.htaccess.bak", false, true, false, false, "", "", false, "a.htaccess.bak"},
        {"photo.JPG", false, false, false, false, "jpg", "", true, "photo.JPG"},
        {"photo.jpg", false, false, false, false, "", "htm html", true, "photo.jpg"},
        {"page.HTM", false, false, false, false, "htm", "htm html", false, "page.HTM"},
        {"img.jpg", true, false, false, false, "jpg", "htm", false, "img.jpg"},  // folders never
        {".git", true, true, false, false, "", "", false, ".git"},
        // Without renaming a name without extension is never ignored.
        {"README", false, false, true, false, "", "htm", false, "README"},
        {"README", false, false, false, true, "", "htm", false, "README"},
        // With renaming it gets ".noext" and is tested with the whole old name.
        {"README", false, false, true, true, "", "htm", true, "README.noext"},
        {"README", false, false, true, true, "", "readme", false, "README.noext"},
        {"README", false, false, true, true, "readme", "", true, "README.noext"},
        // A shortcut is judged by the extension before ".lnk".
        {"news.htm.lnk", false, false, false, false, "htm", "", true, "news.htm.lnk"},
        {"news.htm.LNK", false, false, false, false, "", "htm", false, "news.htm.LNK"},
        {"docs.lnk", false, false, false, false, "", "htm", false, "docs.lnk"},
        {".lnk", false, true, false, false, "", "", true, ".lnk"},
        {"file.", false, false, false, false, "", "htm", true, "file."},
    };
    // Fresh rules for each case, since SplitList would otherwise add this row's extensions to
    // those of the row before.
    for (const Case& c : cases) {
        SiteRules rules;
        rules.m_ignoreDots = c.dots;
        rules.m_noext = c.noext;
        SplitList(c.ignore, rules.m_ignoreList);
        SplitList(c.only, rules.m_onlyList);
        // A copy, because the call may rename its argument in place; nameAfter checks what is left
        // in it.
        std::string name = c.name;
        EXPECT_EQ(rules.IgnoredByParameters("dir", name, c.folder, c.allowRename), c.ignored) << c.name;
        EXPECT_EQ(name, c.nameAfter) << c.name;
    }
}

TEST(SiteRules, IgnoreTestForNodeRenamesOnlyPlainNames) {
    SiteRules rules;
    rules.m_noext = true;
    SplitList("readme", rules.m_onlyList);
    struct Case {
        const char* path;
        bool ignored;
        const char* pathAfter;
    };
    // Only the last path component is tested and renamed. "a/b/LICENSE" is ignored because
    // "license" is not in the only-list, yet it is renamed all the same: the new name does not
    // depend on the verdict.
    const Case cases[] = {
        {"docs/README", false, "docs/README.noext"},
        {"README", false, "README.noext"},
        {"a/b/LICENSE", true, "a/b/LICENSE.noext"},
        {"docs/readme.lnk", false, "docs/readme.lnk"},  // a shortcut keeps its path
        {"page.htm", true, "page.htm"},
    };
    for (const Case& c : cases) {
        memofik node(nullptr, c.path, NF_FAR, 0, 0, 0, 0);
        EXPECT_EQ(rules.IgnoreTestForNode(node, true), c.ignored) << c.path;
        EXPECT_EQ(node.m_path, c.pathAfter);
    }
    // With renaming not allowed, the same path has no extension to test, so it is kept and left as
    // it was although m_noext is on.
    memofik node(nullptr, "docs/README", NF_FAR, 0, 0, 0, 0);
    EXPECT_FALSE(rules.IgnoreTestForNode(node, false));
    EXPECT_EQ(node.m_path, "docs/README");
}

TEST(SiteRules, MarkText) {
    SiteRules rules;
    SplitList("txt htm html", rules.m_textList);
    struct Case {
        const char* path;
        NodeFlags flags;
        bool text;
    };
    // The extension is taken from the last component, so the ".htm" of "dir.htm/readme" does not
    // count. Folders are never text, and a node present only on the far side is marked like a
    // local one.
    const Case cases[] = {
        {"index.HTML", NF_HERE, true},
        {"a/news.htm.lnk", NF_HERE, true},
        {"a/pic.gif.lnk", NF_HERE, false},
        {"docs.lnk", NF_HERE | NF_ASCII, false},  // a stale bit is cleared
        {"dir.htm/readme", NF_HERE, false},
        {"pages.htm", NF_HERE | NF_FOLDER, false},
        {"notes.txt", NF_FAR, true},
    };
    for (const Case& c : cases) {
        memofik node(nullptr, c.path, c.flags, 0, 0, 0, 0);
        rules.MarkText(node);
        EXPECT_EQ((node.m_flags & NF_ASCII) != 0, c.text) << c.path;
    }
    // With an empty text list nothing is text, and the bit set beforehand must go, so MarkText
    // writes the flag both ways.
    SiteRules none;
    memofik node(nullptr, "index.htm", NF_HERE | NF_ASCII, 0, 0, 0, 0);
    none.MarkText(node);
    EXPECT_EQ(node.m_flags & NF_ASCII, 0u);
}

}  // namespace
}  // namespace orv
