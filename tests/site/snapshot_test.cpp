/*
 * Checks the snapshot format from both ends: trees are encoded and compared with bytes assembled
 * by hand, and hand-made or damaged bytes are decoded and the resulting tree examined. Two layouts
 * are covered, an archive of nested objects that the writer produces and a flat list of records
 * that is read here but not written. The small helpers come first and carry the later tests, with
 * Dump turning a tree into text so that two trees can be compared at once. The last test works on
 * real files, including the replacement of a damaged snapshot by the template.
 */
#include "snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "byte_builder.h"
#include "snapshot_archive.h"
#include "temp_dir.h"
#include "tree_builder.h"

namespace orv {
namespace {

using test::AddFile;
using test::AddFolder;
using test::Bytes;
using test::MakeRoot;

constexpr NodeFlags kDir = NF_FOLDER;

// One line per node, depth first: what the snapshot keeps of it. Also checks the parent links.
void Dump(const memofik& node, std::ostringstream& out, int depth = 0) {
    // Local dates and sizes are left out, so trees that differ only in those compare equal. The
    // stream goes back to decimal after the flags because the nodes that follow share it.
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << node.m_path << " " << node.m_dateFar
        << " " << node.m_sizeFar << " " << std::hex << node.m_flags << std::dec;
    if (!node.m_linkTarget.empty()) out << " -> " << node.m_linkTarget;
    out << "\n";
    // The object's real type decides whether there are children to visit, not its folder bit,
    // which some tests set wrongly on purpose.
    if (const auto* dir = dynamic_cast<const memodir*>(&node)) {
        for (int i = 0; i < dir->ChildCount(); ++i) {
            const memofik* child = dir->Child(i);
            if (child == nullptr) continue;
            // Reported as a failure of the running test without stopping the walk, so one wrong
            // link does not hide the others.
            EXPECT_EQ(child->m_parent, dir) << child->m_path;
            Dump(*child, out, depth + 1);
        }
    }
}

std::string Dump(const memofik& node) {
    std::ostringstream out;
    Dump(node, out);
    return out.str();
}

std::string Encode(const memodir& root) {
    std::string bytes;
    // A refusal is noted as a test failure, but the bytes are still returned, so the caller's own
    // comparison runs too.
    EXPECT_TRUE(EncodeSnapshot(root, bytes));
    return bytes;
}

// Default rules are enough for the archive layout tests; the flat tests that depend on file
// extensions pass their own.
SnapshotReadResult Read(std::string_view bytes, const SiteRules& rules = SiteRules()) {
    return ReadSnapshotBytes(bytes, rules);
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(SnapshotWriter, RootWithFileAndFolderHasTheArchiveLayout) {
    auto root = MakeRoot();
    // The two dates differ so that a mix-up would show: the server's 1000 is expected in the
    // bytes, not the local 900.
    AddFile(*root, "index.htm", NF_HERE | NF_FAR | NF_ASCII, 900, 1000, 12, 12);
    AddFile(*root, "draft.htm", NF_HERE);  // only Here: not written
    memodir& img = AddFolder(*root, "img", NF_FAR);
    img.m_dateFar = 2000;
    AddFile(img, "new.gif", NF_HERE);  // every child only Here: count 0

    // Classes and objects share one counter: memodir is 1, the root 2, memofik 3. A class is
    // spelled out at its first use and later named by its number with the top bit set, so img
    // starts with 0x8001. The root's child count is 2 and not 3, because draft.htm is left out.
    const std::string expected = Bytes()
                                     .U32(0xF1E2D306)
                                     .NewClass("memodir")
                                     .Node("", 0, 0, NF_HERE | NF_FAR | kDir)
                                     .U32(2)
                                     .NewClass("memofik")
                                     .Node("index.htm", 1000, 12, NF_HERE | NF_FAR | NF_ASCII)
                                     .U16(0x8001)
                                     .Node("img", 2000, 0, NF_FAR | kDir)
                                     .U32(0)
                                     .Take();
    EXPECT_EQ(Encode(*root), expected);
}

// The class and the folder bit come from the object's kind, never from its flags: a file object
// with a stray folder bit and a folder object without it are written as what they are.
TEST(SnapshotWriter, WritesEachNodeByItsKind) {
    auto root = MakeRoot();
    // A file carrying the folder bit; it is expected to be written without it.
    AddFile(*root, "page.htm", NF_FAR | kDir, 0, 10, 0, 5);
    memodir& img = AddFolder(*root, "img", NF_FAR);
    AddFile(img, "a.gif", NF_FAR, 0, 20, 0, 7);
    // The reverse case: a folder object without its bit, which the writer has to put back.
    img.m_flags &= ~kDir;

    // For a.gif the file class is named by number: memodir took 1, the root 2 and memofik 3, hence
    // 0x8003.
    const std::string expected = Bytes()
                                     .U32(0xF1E2D306)
                                     .NewClass("memodir")
                                     .Node("", 0, 0, NF_HERE | NF_FAR | kDir)
                                     .U32(2)
                                     .NewClass("memofik")
                                     .Node("page.htm", 10, 5, NF_FAR)
                                     .U16(0x8001)
                                     .Node("img", 0, 0, NF_FAR | kDir)
                                     .U32(1)
                                     .U16(0x8003)
                                     .Node("img/a.gif", 20, 7, NF_FAR)
                                     .Take();
    const std::string bytes = Encode(*root);
    EXPECT_EQ(bytes, expected);
    SnapshotReadResult read = Read(bytes);
    ASSERT_FALSE(read.failed) << read.error;
    ASSERT_EQ(read.root->ChildCount(), 2);
    // The bytes alone do not show which types the reader builds, so both children are checked by
    // cast after reading.
    EXPECT_EQ(dynamic_cast<const memodir*>(read.root->Child(0)), nullptr);
    const auto* folder = dynamic_cast<const memodir*>(read.root->Child(1));
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(folder->ChildCount(), 1);
    EXPECT_EQ(folder->Child(0)->m_path, "img/a.gif");
}

// Ties the shipped template to the writer: a change to the layout makes this fail until the
// template is made to match. The folder bit is not passed for the root, since the writer adds it
// by kind.
TEST(SnapshotWriter, ShippedTemplateIsTheEmptyRoot) {
    const memodir empty(64, nullptr, "", NF_FAR, 0, 0, 0.0, 0.0);
    const std::string shipped = ReadWhole(ORV_SOURCE_DIR "/res/system/plok");
    EXPECT_EQ(Encode(empty), shipped);

    SnapshotReadResult read = Read(shipped);
    ASSERT_FALSE(read.failed) << read.error;
    ASSERT_TRUE(read.root);
    EXPECT_EQ(read.root->ChildCount(), 0);
    EXPECT_EQ(read.root->m_path, "");
}

TEST(Snapshot, WriteThenReadGivesTheSameTree) {
    auto root = MakeRoot();
    // The local-side bit is dropped on reading, so it is taken off the root first; otherwise the
    // two dumps would differ.
    root->m_flags = NF_FAR | kDir;
    // The values sit at awkward places on purpose: a negative date, a size beyond 32 bits, the
    // largest signed 32-bit date, a fractional size and a name with accents and a space.
    AddFile(*root, "index.htm", NF_FAR | NF_DENY, 0, -5, 0, 123456789012.0);
    memodir& docs = AddFolder(*root, "docs", NF_FAR | NF_IMPORT | NF_ERASE_SOURCES | 0x1000);
    docs.m_dateFar = 0x7FFFFFFF;
    AddFile(docs, "café été.html", NF_FAR | NF_INCIDENT | ST_EXPORT, 0, 1700000000, 0, 0.5);
    memodir& deep = AddFolder(docs, "deep", NF_FAR | NF_IGNORE);
    // The link flag tells the reader that a target string follows the node. Both a file and a
    // folder carry one here, as the target must come back for either kind.
    memofik& link = AddFile(deep, "current", NF_FAR | NF_LINK | NF_LINK_RESOLVED, 0, 3, 0, 7);
    link.m_linkTarget = "../releases/2.7";
    memodir& shortcut = AddFolder(*root, "web", NF_FAR | NF_LINK);
    shortcut.m_linkTarget = "/var/www";

    const std::string bytes = Encode(*root);
    SnapshotReadResult read = Read(bytes);
    ASSERT_FALSE(read.failed) << read.error;
    ASSERT_TRUE(read.root);
    EXPECT_EQ(Dump(*read.root), Dump(*root));
    EXPECT_EQ(read.root->m_parent, nullptr);
    EXPECT_GE(read.root->Capacity(), 4);
    // Encoding the tree again must give identical bytes, which also covers anything the dump does
    // not print.
    EXPECT_EQ(Encode(*read.root), bytes);
}

TEST(Snapshot, LoadClearsTheRecomputedBitsAndTheFolderBitOfFiles) {
    const std::string bytes = Bytes()
                                  .U32(0xF1E2D306)
                                  .NewClass("memodir")
                                  .Node("", 0, 0, 0)  // folder bit missing: a folder gets it back
                                  .U32(2)
                                  .NewClass("memofik")
                                  .Node("all.htm", 1, 2, 0xFFFFFFFF)
                                  .Str("target")  // NF_LINK is among the bits: a target follows
                                  .U16(0x8003)
                                  .Node("plain.htm", 1, 2, NF_HERE | NF_ASCII | NF_FAR)
                                  .Take();
    SnapshotReadResult read = Read(bytes);
    ASSERT_FALSE(read.failed) << read.error;
    const memofik* all = read.root->Child(0);
    const memofik* plain = read.root->Child(1);
    // The stored flags were 0: a folder regains its folder bit, while the two side bits are not
    // made up.
    EXPECT_EQ(read.root->m_flags, kDir);
    // Starting from all bits set, 0xF366FFFF shows which survive: the mask removes 0x0C990000, and
    // the folder bit goes as well because the object is a file.
    EXPECT_EQ(all->m_flags, 0xF366FFFFu & ~kDir);
    EXPECT_FALSE(all->IsFolder());
    EXPECT_EQ(all->m_linkTarget, "target");
    // Of the three stored bits only the server one is left; the local and text bits are
    // recomputed, so their saved values are not trusted.
    EXPECT_EQ(plain->m_flags, NF_FAR);
    EXPECT_TRUE(plain->m_linkTarget.empty());
}

// Up to 254 the length is one byte. From 255 to 0xFFFD it is 0xFF and 16 bits, and from 0xFFFE on
// a further 0xFFFF and 32 bits. The value 0xFFFE cannot stand in the 16-bit place because there it
// announces a wide string.
TEST(SnapshotStrings, LengthPrefixFormsAtTheirLimits) {
    const struct {
        std::size_t length;
        std::string prefix;
    } cases[] = {
        {254, Bytes().U8(254).Take()},
        {255, Bytes().U8(0xFF).U16(255).Take()},
        {0xFFFD, Bytes().U8(0xFF).U16(0xFFFD).Take()},
        {0xFFFE, Bytes().U8(0xFF).U16(0xFFFF).U32(0xFFFE).Take()},
        {0x10000, Bytes().U8(0xFF).U16(0xFFFF).U32(0x10000).Take()},
    };
    // The tag for a new class takes 6 bytes before the name's 7 letters, so the root's path begins
    // at offset 17.
    const std::size_t pathAt = 4 + 6 + 7;  // version word, new-class tag with "memodir"
    for (const auto& c : cases) {
        memodir root(4, nullptr, std::string(c.length, 'p'), NF_FAR, 0, 0, 0.0, 0.0);
        const std::string bytes = Encode(root);
        EXPECT_EQ(bytes.substr(pathAt, c.prefix.size()), c.prefix) << c.length;
        // After the path come the date (4 bytes), the size (8), the flags (4) and the child count
        // (4), which is 0 here.
        EXPECT_EQ(bytes.size(), pathAt + c.prefix.size() + c.length + 4 + 8 + 4 + 4) << c.length;
        SnapshotReadResult read = Read(bytes);
        ASSERT_FALSE(read.failed) << c.length << ": " << read.error;
        EXPECT_EQ(read.root->m_path.size(), c.length);
    }
}

TEST(SnapshotIndexes, ClassIndexFromTheBigCounterUsesTheEscape) {
    // 32,766 folders come first, so the file class is described when the counter is past 0x7FFF.
    auto root = MakeRoot();
    // The count is exact: the root class is 1 and the root 2, so the folders end at 32768 and the
    // file class gets 32769, the first class number that no longer fits the short form.
    constexpr int kFolders = 32766;
    for (int i = 0; i < kFolders; ++i) AddFolder(*root, "d" + std::to_string(i), NF_FAR, 1);
    AddFile(*root, "f1", NF_FAR);
    AddFile(*root, "f2", NF_FAR);

    const std::string bytes = Encode(*root);
    // The node of f1 or f2: a length byte, 2 letters, then date, size and flags, 19 bytes in all.
    const std::size_t lastNode = 1 + 2 + 4 + 8 + 4;
    // Root class 1, root 2, folders 3..32768, file class 32769 = 0x8001, then the second file.
    EXPECT_EQ(bytes.substr(bytes.size() - lastNode - 6, 6), Bytes().U16(0x7FFF).U32(0x80008001).Take());
    // Counted back from the end: f2's node (19), its class number (6), f1's node (19), then the 13
    // bytes that describe the class.
    EXPECT_EQ(bytes.substr(bytes.size() - 2 * lastNode - 6 - 13, 13), Bytes().NewClass("memofik").Take());

    SnapshotReadResult read = Read(bytes);
    ASSERT_FALSE(read.failed) << read.error;
    ASSERT_EQ(read.root->ChildCount(), kFolders + 2);
    EXPECT_EQ(read.root->Child(kFolders + 1)->m_path, "f2");
    EXPECT_FALSE(read.root->Child(kFolders + 1)->IsFolder());
}

TEST(SnapshotVersions, AlikeIsReadAndUnknownIsAnEmptySite) {
    auto root = MakeRoot();
    AddFile(*root, "a", NF_FAR);
    std::string bytes = Encode(*root);

    // The version word is stored low byte first, so changing the first byte alone gives a
    // neighbouring version.
    bytes[0] = 0x07;  // 0xF1E2D307
    SnapshotReadResult alike = Read(bytes);
    ASSERT_FALSE(alike.failed) << alike.error;
    EXPECT_EQ(alike.root->ChildCount(), 1);

    bytes[0] = 0x04;  // 0xF1E2D304
    SnapshotReadResult unknown = Read(bytes);
    // An unknown version is no failure, yet there is no tree either. A caller must therefore test
    // root as well as failed before using the result.
    EXPECT_FALSE(unknown.failed);
    EXPECT_FALSE(unknown.root);
}

// A flat file: root, folder "docs", file in it, an ignored file, then the record under test.
std::string FlatFile(std::int32_t stopParent) {
    // Each record holds the path, a folder mark, the date, the size, the parent's number and the
    // flags. Numbers count from the root as 0, so docs is 1, readme.htm is 2 and core.bak is 3. A
    // path of four dots ends the list.
    return Bytes()
        .U32(0xF1E2D305)
        .Str("")
        .I32(0)
        .I32(500)
        .F64(9)
        .I32(0)
        .I32(0)
        .Str("docs")
        .I32(1)
        .I32(600)
        .F64(0)
        .I32(0)
        .U32(NF_HERE)
        .Str("docs/readme.htm")
        .I32(0)
        .I32(700)
        .F64(42)
        .I32(1)
        .U32(NF_HERE | NF_DENY)
        .Str("core.bak")
        .I32(0)
        .I32(800)
        .F64(5)
        .I32(0)
        .U32(kDir)
        .Str("docs/late.htm")
        .I32(0)
        .I32(900)
        .F64(1)
        .I32(stopParent)
        .U32(0)
        .Str("after.htm")
        .I32(0)
        .I32(900)
        .F64(1)
        .I32(0)
        .U32(0)
        .Str("....")
        .Take();
}

TEST(SnapshotFlat, BuildsTheTreeWithTheRulesAndStopsAtABadParent) {
    // The flat layout takes the text and ignore marks from the rules, so the extensions used in
    // the records are listed here.
    SiteRules rules;
    SplitList("htm", rules.m_textList);
    SplitList("bak", rules.m_ignoreList);
    // Each node gets the server bit. On readme.htm the stored local bit is gone, deny is kept and
    // the htm rule adds the text bit, giving 100a0000. core.bak loses its stray folder bit, since
    // its folder mark is 0.
    const std::string expected =
        " 500 9 40030000\n"
        "  docs 600 0 40020000\n"
        "    docs/readme.htm 700 42 100a0000\n"
        "  core.bak 800 5 4020000\n";
    // Record 5 names: the file record 3, itself, a negative number. Each ends the list there.
    for (std::int32_t parent : {3, 5, -1}) {
        // A bad parent ends the list without an error. after.htm is missing from the expected tree
        // although its own parent is good, because reading stops there and does not skip ahead.
        SnapshotReadResult read = Read(FlatFile(parent), rules);
        ASSERT_FALSE(read.failed) << parent << ": " << read.error;
        EXPECT_EQ(Dump(*read.root), expected) << parent;
    }
    // With a good parent the last two records are merged too.
    SnapshotReadResult full = Read(FlatFile(1), rules);
    ASSERT_FALSE(full.failed) << full.error;
    EXPECT_NE(full.root->FindByPath("docs/late.htm"), nullptr);
    EXPECT_NE(full.root->FindByPath("after.htm"), nullptr);
}

// The end marker in the place of the first record still gives a usable root, unlike an unknown
// version, which gives none.
TEST(SnapshotFlat, EndMarkerAsRootIsAnEmptyTree) {
    SnapshotReadResult read = Read(Bytes().U32(0xF1E2D305).Str("....").Take());
    ASSERT_FALSE(read.failed) << read.error;
    ASSERT_TRUE(read.root);
    EXPECT_EQ(read.root->ChildCount(), 0);
    EXPECT_EQ(read.root->m_flags & (NF_HERE | NF_FAR | NF_FOLDER), NF_HERE | NF_FAR | NF_FOLDER);
}

TEST(SnapshotReader, EveryTruncationFailsCleanly) {
    auto root = MakeRoot();
    AddFile(*root, "a.htm", NF_FAR);
    memodir& sub = AddFolder(*root, "sub", NF_FAR);
    // A link is included so that some of the cuts fall inside the target string.
    AddFile(sub, "b", NF_FAR | NF_LINK).m_linkTarget = "c";
    const std::string bytes = Encode(*root);
    // The full length is left out, as that is the one valid input.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_TRUE(Read(bytes.substr(0, n)).failed) << n;
    }
    // Parent 0 is valid, so the reader has to go on to the end marker. With a bad parent it would
    // stop early and succeed, and cuts after that point would not fail.
    std::string flat = FlatFile(0);
    for (std::size_t n = 0; n < flat.size(); ++n) EXPECT_TRUE(Read(flat.substr(0, n)).failed) << n;
}

TEST(SnapshotReader, DamagedInputsFailCleanly) {
    // A sound beginning without the root's child count, which each case adds itself. It uses up
    // class number 1 and object number 2, so 0x8001 is a valid folder tag, 0x8002 points at the
    // root object and 0x8005 at nothing.
    const auto head = [] { return Bytes().U32(0xF1E2D306).NewClass("memodir").Node("", 0, 0, 0); };
    // The cases go from class tags and the root, through counts, numbers and string lengths, to
    // paths that would lead out of the site's folder or could not be a file name.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"unknown class", Bytes().U32(0xF1E2D306).NewClass("memoxyz").Take()},
        {"other schema", Bytes().U32(0xF1E2D306).NewClass("memodir", 2).Node("", 0, 0, 0).U32(0).Take()},
        {"null root", Bytes().U32(0xF1E2D306).U16(0).Take()},
        {"root refers to an object", Bytes().U32(0xF1E2D306).U16(0x0002).Take()},
        {"root is a file", Bytes().U32(0xF1E2D306).NewClass("memofik").Node("", 0, 0, 0).Take()},
        {"huge count", head().U32(0xFFFFFFFF).Take()},
        {"unknown class index", head().U32(1).U16(0x8005).Node("a", 0, 0, 0).Take()},
        {"class index of an object", head().U32(1).U16(0x8002).Node("a", 0, 0, 0).Take()},
        {"big tag naming an object", head().U32(1).U16(0x7FFF).U32(2).Take()},
        {"class described twice", head().U32(1).NewClass("memodir").Node("a", 0, 0, 0).U32(0).Take()},
        {"wide string", Bytes().U32(0xF1E2D306).NewClass("memodir").U8(0xFF).U16(0xFFFE).U8(2).Take()},
        {"string past the end",
         Bytes().U32(0xF1E2D306).NewClass("memodir").U8(0xFF).U16(0xFFFF).U32(0x7FFFFFFF).Take()},
        {"parent folder in a path", head().U32(1).U16(0x8001).Node("a/../../b", 0, 0, 0).U32(0).Take()},
        {"absolute path", head().U32(1).U16(0x8001).Node("/etc", 0, 0, 0).U32(0).Take()},
        {"parent folder after a backslash", head().U32(1).U16(0x8001).Node("a\\b/..", 0, 0, 0).U32(0).Take()},
        {"NUL in a path", head().U32(1).U16(0x8001).Node(std::string_view("a\0b", 3), 0, 0, 0).U32(0).Take()},
        {"child without a path", head().U32(1).U16(0x8001).Node("", 0, 0, 0).U32(0).Take()},
        {"flat parent folder", Bytes()
                                   .U32(0xF1E2D305)
                                   .Str("")
                                   .I32(0)
                                   .I32(0)
                                   .F64(0)
                                   .I32(0)
                                   .I32(0)
                                   .Str("../x")
                                   .I32(0)
                                   .I32(0)
                                   .F64(0)
                                   .I32(0)
                                   .U32(0)
                                   .Str("....")
                                   .Take()},
    };
    for (const auto& c : cases) {
        SnapshotReadResult read = Read(c.bytes);
        EXPECT_TRUE(read.failed) << c.what;
        // A failed read must not hand out a half-built tree, and it has to give a reason.
        EXPECT_FALSE(read.root) << c.what;
        EXPECT_FALSE(read.error.empty()) << c.what;
    }
}

TEST(SnapshotReader, NestingIsCapped) {
    // Builds a chain of folders, each holding the next, with the root as level 1. The last one has
    // a count of 0, so the input is well formed and depth alone can make it fail.
    const auto nested = [](int depth) {
        Bytes b;
        b.U32(0xF1E2D306).NewClass("memodir").Node("", 0, 0, 0).U32(depth > 1 ? 1 : 0);
        for (int level = 2; level <= depth; ++level)
            b.U16(0x8001).Node("d", 0, 0, 0).U32(level < depth ? 1 : 0);
        return b.Take();
    };
    EXPECT_FALSE(Read(nested(kMaxSnapshotDepth)).failed);
    EXPECT_TRUE(Read(nested(kMaxSnapshotDepth + 1)).failed);
    // Far beyond the cap: the limit has to act during reading, as going down this many levels by
    // recursion could exhaust the stack.
    EXPECT_TRUE(Read(nested(200000)).failed);

    // The writer refuses what the reader would refuse.
    auto root = MakeRoot();
    memodir* at = root.get();
    // Starting at 2 counts the root as a level, just as the reader's test does, so the tree is
    // exactly at the limit. The one folder added afterwards takes it over.
    for (int level = 2; level <= kMaxSnapshotDepth; ++level) at = &AddFolder(*at, "d", NF_FAR, 1);
    std::string bytes;
    EXPECT_TRUE(EncodeSnapshot(*root, bytes));
    AddFolder(*at, "d", NF_FAR, 1);
    EXPECT_FALSE(EncodeSnapshot(*root, bytes));
}

TEST(SnapshotReader, ReportsEachFolderPath) {
    auto root = MakeRoot();
    memodir& a = AddFolder(*root, "a", NF_FAR);
    AddFolder(a, "b", NF_FAR);
    AddFile(a, "f", NF_FAR);
    // Holds strings, not views, so the paths remain valid after the callback has returned.
    std::vector<std::string> seen;
    SnapshotReadResult read =
        ReadSnapshotBytes(Encode(*root), SiteRules(), [&](std::string_view p) { seen.emplace_back(p); });
    ASSERT_FALSE(read.failed);
    // A folder is reported once its content has been read: a/b, then a, then the root with its
    // empty path. The file f is not reported.
    EXPECT_EQ(seen, (std::vector<std::string>{"a/b", "a", ""}));
}

TEST(SnapshotFiles, WriteReadAndResetKeepTheDamagedFileAside) {
    test::TempDir dir;
    const std::string plok = dir / "site/plok";
    const std::string tmpl = dir / "0 0systeme/plok";
    dir.MakeDir("site");
    auto root = MakeRoot();
    // Reading drops the local-side bit, so the root must not have it for the dumps to match.
    root->m_flags = NF_FAR | kDir;
    AddFile(*root, "a", NF_FAR, 0, 10, 0, 20);
    std::string error;
    ASSERT_TRUE(WriteSnapshotFile(plok, *root, &error)) << error;
    SnapshotReadResult read = ReadSnapshotFile(plok, SiteRules());
    ASSERT_FALSE(read.failed) << read.error;
    EXPECT_EQ(Dump(*read.root), Dump(*root));
    // One entry in the folder means that the snapshot is there and no helper file was left beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "site"), {}), 1);  // no temporary left

    // A file that does not exist is a failure, unlike one of an unknown version.
    EXPECT_TRUE(ReadSnapshotFile(dir / "site/none", SiteRules()).failed);

    // A missing template changes nothing.
    dir.Write("site/plok", "garbage");
    // The template has not been written yet at this point. The damaged file must then stay where
    // it is, under its own name, with its content untouched.
    EXPECT_FALSE(ResetDamagedSnapshot(plok, tmpl, &error));
    EXPECT_EQ(ReadWhole(plok), "garbage");

    // Only the template's first 4096 bytes are copied.
    const std::string shipped = ReadWhole(ORV_SOURCE_DIR "/res/system/plok");
    // Padding makes the template longer than the limit, so the cut at 4096 can be seen in the
    // copy.
    dir.Write("0 0systeme/plok", shipped + std::string(5000, 'x'));
    ASSERT_TRUE(ResetDamagedSnapshot(plok, tmpl, &error)) << error;
    // The damaged content is kept under a second name, so a reset does not destroy it.
    EXPECT_EQ(ReadWhole(plok + ".damaged"), "garbage");
    EXPECT_EQ(ReadWhole(plok), (shipped + std::string(5000, 'x')).substr(0, 4096));
    // The copy still ends in padding, and it reads as an empty site all the same: bytes after the
    // complete tree do not make the read fail.
    SnapshotReadResult reset = ReadSnapshotFile(plok, SiteRules());
    ASSERT_FALSE(reset.failed) << reset.error;
    EXPECT_EQ(reset.root->ChildCount(), 0);
}

}  // namespace
}  // namespace orv
