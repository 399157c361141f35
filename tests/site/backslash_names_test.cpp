// A '\' is an ordinary character of a name on this system: merges, the scan and the snapshot
// keep it inside its component. Only the legacy flat snapshot, written with '\' separators,
// has them turned into '/'.

#include <gtest/gtest.h>

#include <string>

#include "byte_builder.h"
#include "snapshot.h"
#include "temp_dir.h"
#include "tree.h"
#include "tree_builder.h"

namespace orv {
namespace {

using test::Bytes;
using test::MakeRoot;

const char* const kNames[] = {"..\\x", "a\\b.htm", "\\", "..\\..\\etc\\passwd", "dir\\"};

TEST(BackslashNames, EveryMergeKeepsTheNameAsOneComponent) {
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        auto root = MakeRoot();
        memofik localFile(root.get(), name, 0, 0, 0, 0, 0);
        memofik localFolder(root.get(), std::string(name) + "d", NF_FOLDER, 0, 0, 0, 0);
        memofik farFile(root.get(), std::string(name) + "f", NF_FAR, 0, 0, 0, 0);
        memofik farFolder(root.get(), std::string(name) + "g", NF_FAR | NF_FOLDER, 0, 0, 0, 0);
        EXPECT_EQ(root->AddLocalFile(localFile, false)->m_path, name);
        EXPECT_EQ(root->AddLocalFolder(localFolder, false)->m_path, std::string(name) + "d");
        EXPECT_EQ(root->AddFarFile(farFile, false)->m_path, std::string(name) + "f");
        EXPECT_EQ(root->AddFarFolder(farFolder, false)->m_path, std::string(name) + "g");
        EXPECT_EQ(root->ChildCount(), 4);
    }
}

// A local "a\b.htm" beside a real "a/b.htm": two nodes, neither aliasing the other.
TEST(BackslashNames, TheScanKeepsABackslashFileApartFromTheFolderOfThatName) {
    test::TempDir dir;
    dir.Write("a\\b.htm", "flat");
    dir.Write("a/b.htm", "nested");
    SiteRules rules;
    rules.m_localRoot = dir.Path();
    auto root = MakeRoot();
    root->ScanFolder("", rules);
    memofik* flat = root->FindByPath("a\\b.htm");
    memofik* nested = root->FindByPath("a/b.htm");
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(flat->m_parent, root.get());
    EXPECT_EQ(flat->m_sizeHere, 4);
    EXPECT_EQ(nested->m_parent->m_path, "a");
    EXPECT_EQ(nested->m_sizeHere, 6);
    EXPECT_EQ(LocalPath(flat->m_path, rules.m_localRoot), dir / "a\\b.htm");
}

TEST(BackslashNames, TheSnapshotReadsBackWhatItSaved) {
    auto root = MakeRoot();
    root->m_flags &= ~NF_HERE;  // a load clears it: the saves then compare byte for byte
    memodir& folder = test::AddFolder(*root, "..\\up", NF_FAR);
    for (const char* name : kNames) test::AddFile(folder, name, NF_FAR, 0, 1000, 0, 7);
    test::AddFile(*root, "a\\b.htm", NF_FAR | NF_LINK).m_linkTarget = "..\\t";
    std::string bytes;
    ASSERT_TRUE(EncodeSnapshot(*root, bytes));
    SnapshotReadResult read = ReadSnapshotBytes(bytes, SiteRules());
    ASSERT_FALSE(read.failed) << read.error;
    ASSERT_TRUE(read.root);
    std::string again;
    ASSERT_TRUE(EncodeSnapshot(*read.root, again));
    EXPECT_EQ(again, bytes);
    for (const char* name : kNames) EXPECT_NE(read.root->FindByPath(std::string("..\\up/") + name), nullptr);
}

// The archive format never held '\' as a separator; a component of ".." is refused whatever
// the characters around it.
TEST(BackslashNames, ArchivePathsAreSplitAtSlashesOnly) {
    const struct {
        const char* path;
        bool read;
    } cases[] = {
        {"..\\x", true}, {"a\\..", true}, {"\\", true}, {"../x", false}, {"a/../b", false}, {"a//b", false},
    };
    for (const auto& c : cases) {
        const std::string bytes = Bytes()
                                      .U32(0xF1E2D306)
                                      .NewClass("memodir")
                                      .Node("", 0, 0, NF_FAR)
                                      .U32(1)
                                      .NewClass("memofik")
                                      .Node(c.path, 0, 0, NF_FAR)
                                      .Take();
        SnapshotReadResult read = ReadSnapshotBytes(bytes, SiteRules());
        EXPECT_EQ(!read.failed, c.read) << c.path << ": " << read.error;
    }
}

// The flat format comes from the older program, whose paths use '\' between components.
std::string FlatWith(const char* last) {
    Bytes b;
    b.U32(0xF1E2D305).Str("").I32(0).I32(500).F64(0).I32(0).I32(0);
    b.Str("docs").I32(1).I32(600).F64(0).I32(0).U32(0);
    b.Str("docs\\page.htm").I32(0).I32(700).F64(3).I32(1).U32(0);
    if (last) b.Str(last).I32(0).I32(700).F64(3).I32(1).U32(0);
    return b.Str("....").Take();
}

TEST(BackslashNames, TheFlatSnapshotTurnsItsSeparatorsIntoSlashes) {
    SnapshotReadResult good = ReadSnapshotBytes(FlatWith(nullptr), SiteRules());
    ASSERT_FALSE(good.failed) << good.error;
    memofik* page = good.root->FindByPath("docs/page.htm");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_parent->m_path, "docs");
    // Read with its separators, this path climbs out of its folder.
    EXPECT_TRUE(ReadSnapshotBytes(FlatWith("docs\\..\\escape.htm"), SiteRules()).failed);
}

}  // namespace
}  // namespace orv
