/*
 * Tests the site tree, whose nodes each describe a file or folder on two sides at once: Here, the
 * local copy, and Far, the server copy. Trees are built by hand under a MakeRoot() root, put
 * through a merge, a compaction, a synchronisation step or an inherited setting, and then checked
 * by child order, flag bits, dates and sizes. Merges match children by a key without shortcut
 * suffixes, either by linear search or through an index that lives as long as a MergeIndexScope,
 * and both ways must agree. References returned by AddFile and AddFolder point into the tree, so
 * they may be used only while their node is still in it.
 */
#include "tree.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <random>

#include "site_rules.h"
#include "texts.h"
#include "tree_builder.h"

namespace orv {

namespace {

using test::AddFile;
using test::AddFolder;
using test::ChildPaths;
using test::MakeRoot;

// Makes a detached node to pass to a merge. Date and size are the same on both sides, so a merge
// that copied the wrong side as well would show up as a changed value there.
memofik Template(std::string path, NodeFlags flags, SiteTime date = 0, double size = 0) {
    return memofik(nullptr, std::move(path), flags, date, date, size, size);
}

// The order of removal matters for x.noext.lnk: with .lnk gone the text ends in .noext, which can
// then be stripped to give x. Without the strip option .noext stays, while .lnk goes in either
// case.
TEST(MergeKey, RemovesLnkEverywhereAndTrailingNoext) {
    const struct {
        const char* path;
        bool strip;
        const char* key;
    } cases[] = {
        {"docs.lnk", false, "docs"},
        {"img.lnk/a.gif", false, "img/a.gif"},
        {"a.lnk/b.LNK/c.htm.lnk", false, "a/b/c.htm"},
        {"readme.noext", true, "readme"},
        {"readme.noext", false, "readme.noext"},
        {"readme.NOEXT", true, "readme"},
        {"dir.noext/readme", true, "dir.noext/readme"},  // only at the end
        {"x.noext.lnk", true, "x"},
        {"", true, ""},
    };
    // The expected keys are compared with their case, so building a key must keep the case of the
    // path and ignore it only when looking for the suffixes.
    for (const auto& c : cases) EXPECT_EQ(MergeKey(c.path, c.strip), c.key) << c.path;
}

// The in-place comparison must agree with building the key, for every path, key and option.
TEST(MergeKey, EqualsAgreesWithTheBuiltKey) {
    const std::vector<std::string> paths = {
        "docs.lnk",      "docs",    "DOCS",         "img.lnk/a.gif", "img/a.gif", "a.lnk/b.LNK/c.htm.lnk",
        "readme.noext",  "readme",  "README.NOEXT", "x.noext.lnk",   "x",         ".lnk",
        ".lnk.lnk",      "a..lnkb", ".noext",       "ab.noextx",     "a.lnklnk",  "e.lnk.noext",
        "e.noext.noext", ""};
    // These keys are added as plain text, without being reduced first. Path docs.lnk builds docs,
    // so against the key docs.lnk both ways of comparing must say no, even though path and key are
    // the same text.
    std::vector<std::string> keys = {"", "readme.noext", "docs.lnk", "e.noext", "alnk"};
    for (const std::string& path : paths) {
        for (bool strip : {false, true}) {
            std::string key = MergeKey(path, strip);
            keys.push_back(key);
            // The cast to unsigned char is required because toupper has undefined behaviour for
            // negative values, which a plain char can hold. The upper-case copy makes exact and
            // case-blind comparison give different answers: docs and DOCS match only when exact is
            // false.
            for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            keys.push_back(key);
        }
    }
    // The 20 paths give 80 keys (two strip options, each as built and in upper case), and the 5
    // seeds make 85. With four option pairs that is 20 * 85 * 4 = 6800 comparisons.
    for (const std::string& path : paths)
        for (const std::string& key : keys)
            for (bool strip : {false, true})
                for (bool exact : {false, true}) {
                    // The built key is the reference here. MergeKeyEquals has to give the same
                    // answer without it, byte for byte when exact is set and through EqualsNoCase
                    // otherwise.
                    const std::string built = MergeKey(path, strip);
                    EXPECT_EQ(MergeKeyEquals(path, key, strip, exact),
                              exact ? built == key : EqualsNoCase(built, key))
                        << path << " / " << key << (strip ? " strip" : "") << (exact ? " exact" : "");
                }
}

// One node takes a local merge and then a server merge. Each must find the same node despite the
// different case, write its own side alone and leave the child count at 1.
TEST(Merge, LocalCaseWinsFarCaseStays) {
    auto root = MakeRoot();
    memodir& images = AddFolder(*root, "images", NF_FAR);
    memofik& logo = AddFile(images, "logo.gif", NF_FAR | NF_INCIDENT, 0, 50, 0, 7);

    // The 5 lies in the low flag bits. The flags expected below do not contain it, so the merge
    // keeps the node's own low bits, 0 here, while NF_HERE and NF_ASCII are added.
    memofik local = Template("Images/Logo.GIF", NF_HERE | NF_ASCII | 5, 99, 1234);
    EXPECT_EQ(images.AddLocalFile(local, false), &logo);
    EXPECT_EQ(logo.m_path, "Images/Logo.GIF");
    EXPECT_EQ(logo.m_flags, NF_FAR | NF_INCIDENT | NF_HERE | NF_ASCII);  // low bits stay
    EXPECT_EQ(logo.m_dateHere, 99);
    EXPECT_EQ(logo.m_sizeHere, 1234);
    EXPECT_EQ(logo.m_dateFar, 50);  // the Far side is untouched
    EXPECT_EQ(logo.m_sizeFar, 7);

    // The server spelling differs from the path just taken from the local side. The path must stay
    // Images/Logo.GIF, while date, size and link target come from this template.
    memofik far = Template("images/LOGO.gif", NF_FAR | NF_LINK, 77, 8);
    far.m_linkTarget = "elsewhere";
    EXPECT_EQ(images.AddFarFile(far, false), &logo);
    EXPECT_EQ(logo.m_path, "Images/Logo.GIF");
    EXPECT_EQ(logo.m_dateFar, 77);
    EXPECT_EQ(logo.m_sizeFar, 8);
    EXPECT_EQ(logo.m_linkTarget, "elsewhere");
    EXPECT_EQ(logo.m_dateHere, 99);
    EXPECT_EQ(images.ChildCount(), 1);
}

TEST(Merge, WhichChildMatches) {
    // Each case: existing children, then one merge; expect the index of the matched child, or -1
    // when a new node must be appended.
    enum Kind { LocalFile, LocalFolder, FarFile, FarFolder };
    struct Existing {
        const char* path;
        bool folder;
    };
    // The two cases with children A and a use the same path and differ only in kind. LocalFolder
    // ignores case and stops at index 0; FarFolder compares case exactly, passes over A and
    // matches index 1. Files ignore case on both sides.
    const struct {
        const char* what;
        std::vector<Existing> children;
        Kind kind;
        const char* path;
        bool strip;
        int match;
    } cases[] = {
        {"server folders differ by case", {{"images", true}}, FarFolder, "Images", false, -1},
        {"server folder same case", {{"Images", true}}, FarFolder, "Images", false, 0},
        {"local folder ignores case", {{"images", true}}, LocalFolder, "IMAGES", false, 0},
        {"far file ignores case", {{"Index.HTM", false}}, FarFile, "index.htm", false, 0},
        {"noext stripped", {{"readme.noext", false}}, FarFile, "readme", true, 0},
        {"noext kept", {{"readme.noext", false}}, FarFile, "readme", false, -1},
        {"shortcut folder", {{"docs.lnk", true}}, FarFolder, "docs", false, 0},
        {"files never match folders", {{"docs", true}}, LocalFile, "docs", false, -1},
        {"folders never match files", {{"docs", false}}, LocalFolder, "docs", false, -1},
        {"first match wins", {{"A", true}, {"a", true}}, LocalFolder, "a", false, 0},
        {"exact match after a folded one", {{"A", true}, {"a", true}}, FarFolder, "a", false, 1},
    };
    // Every case runs once by linear search and once with an index, against the same expected
    // child, so the matching rules cannot drift apart between the two.
    for (bool indexed : {false, true}) {
        for (const auto& c : cases) {
            auto root = MakeRoot();
            std::vector<memofik*> kids;
            for (const auto& e : c.children)
                kids.push_back(e.folder ? static_cast<memofik*>(&AddFolder(*root, e.path, NF_FAR))
                                        : &AddFile(*root, e.path, NF_FAR));
            // The scope is declared after root and is therefore destroyed before it, which matters
            // because the end of a scope removes the index from a folder that must still exist.
            std::optional<memodir::MergeIndexScope> scope;
            if (indexed) scope.emplace(*root, c.strip);
            const bool folder = c.kind == LocalFolder || c.kind == FarFolder;
            // The template claims both sides, so one template serves all four merge kinds. The
            // folder bit follows the kind of merge being tested.
            memofik tmpl = Template(c.path, (folder ? NF_FOLDER : 0) | NF_HERE | NF_FAR);
            memofik* got = c.kind == LocalFile     ? root->AddLocalFile(tmpl, c.strip)
                           : c.kind == LocalFolder ? root->AddLocalFolder(tmpl, c.strip)
                           : c.kind == FarFile     ? root->AddFarFile(tmpl, c.strip)
                                                   : root->AddFarFolder(tmpl, c.strip);
            SCOPED_TRACE(std::string(c.what) + (indexed ? " (indexed)" : ""));
            if (c.match >= 0) {
                // A match returns the existing node itself, not a copy, and adds no slot.
                EXPECT_EQ(got, kids[static_cast<std::size_t>(c.match)]);
                EXPECT_EQ(root->ChildCount(), static_cast<int>(c.children.size()));
            } else {
                // A failed ASSERT leaves the test at once, so the lines below can rely on the last
                // slot being the new node.
                ASSERT_EQ(root->ChildCount(), static_cast<int>(c.children.size()) + 1);
                EXPECT_EQ(got, root->Child(root->ChildCount() - 1));
                EXPECT_EQ(got->IsFolder(), folder);
                EXPECT_EQ(got->m_path, c.path);
                EXPECT_EQ(got->m_parent, root.get());
            }
        }
    }
}

// The template holds 42 and 10 on both sides, but a local merge may fill only Here, so the Far
// values of the new node must stay 0. The folder merge below checks the reverse.
TEST(Merge, NewNodeTakesTemplateFlagsAndOnlyItsSide) {
    auto root = MakeRoot();
    memofik tmpl = Template("new.htm", NF_HERE | NF_ASCII | NF_FOLDER, 42, 10);
    memofik* node = root->AddLocalFile(tmpl, false);
    EXPECT_FALSE(node->IsFolder());  // a file merge never makes a folder-flagged file
    EXPECT_EQ(node->m_flags, NF_HERE | NF_ASCII);
    EXPECT_EQ(node->m_dateHere, 42);
    EXPECT_EQ(node->m_sizeHere, 10);
    EXPECT_EQ(node->m_dateFar, 0);
    EXPECT_EQ(node->m_sizeFar, 0);

    memofik dirTmpl = Template("sub", NF_FAR | NF_FOLDER, 5, 0);
    memodir* dir = root->AddFarFolder(dirTmpl, false);
    EXPECT_TRUE(dir->IsFolder());
    // A folder created by a merge starts with room for 4 children.
    EXPECT_EQ(dir->Capacity(), 4);
    EXPECT_EQ(dir->m_dateFar, 5);
    EXPECT_EQ(dir->m_dateHere, 0);
}

// The index must give exactly what the linear search gives, whatever the sequence.
TEST(MergeIndex, SameResultsAsLinearSearch) {
    // A fixed seed with plain modulo gives the same sequence on every run and platform, so a
    // failing round can be repeated.
    std::mt19937 rng(1234);
    // Many of the ten stems fall together once case, .lnk or .noext is ignored, so 300 steps
    // produce both fresh nodes and repeated matches.
    const char* stems[] = {"a", "A", "b", "B.lnk", "b.LNK", "c.noext", "C", "d.htm", "D.HTM", "e.lnk.noext"};
    for (int round = 0; round < 40; ++round) {
        const bool strip = round % 2 == 0;
        // Both trees receive identical steps; only the second gets an index. Whatever differs
        // between them at the end must come from the index.
        auto plain = MakeRoot();
        auto indexed = MakeRoot();
        std::vector<std::string> log[2];
        std::optional<memodir::MergeIndexScope> scope;
        for (int step = 0; step < 300; ++step) {
            const std::string path = stems[rng() % std::size(stems)];
            // Kinds 0 to 3 select the four merges and 4 a file merge with the opposite strip
            // option. The odd kinds are the two folder merges, which is why the template below
            // sets NF_FOLDER from kind % 2.
            const unsigned kind = rng() % 5;
            if (step == 50) scope.emplace(*indexed, strip);  // built from existing children
            if (step == 100) {
                // A removed child leaves a null slot until the next compaction.
                plain->DestroyChild(plain->ChildCount() / 2);
                // The index was built at step 50 and may still know this child. Later merges must
                // not find it through the index, since the linear search no longer sees it.
                indexed->DestroyChild(indexed->ChildCount() / 2);
                continue;
            }
            if (step == 150) {
                // Compaction under an active index: nodes on neither side disappear.
                for (memodir* tree : {plain.get(), indexed.get()})
                    for (int i = 0; i < tree->ChildCount(); i += 3)
                        if (memofik* c = tree->Child(i)) c->m_flags &= ~(NF_HERE | NF_FAR);
                // Compaction closes the gaps and moves later children to lower slots. The
                // remaining steps show whether the index still leads to the same nodes as a search
                // over the new order.
                plain->CompactAndRecount();
                indexed->CompactAndRecount();
                continue;
            }
            int side = 0;
            for (memodir* tree : {plain.get(), indexed.get()}) {
                memofik tmpl = Template(path, (kind % 2 ? NF_FOLDER : 0) | NF_HERE, step, step);
                memofik* got = nullptr;
                switch (kind) {
                    case 0:
                        got = tree->AddLocalFile(tmpl, strip);
                        break;
                    case 1:
                        got = tree->AddLocalFolder(tmpl, strip);
                        break;
                    case 2:
                        got = tree->AddFarFile(tmpl, strip);
                        break;
                    case 3:
                        got = tree->AddFarFolder(tmpl, strip);
                        break;
                    default:
                        got = tree->AddLocalFile(tmpl, !strip);
                        break;  // other option: linear
                }
                // Pointers from two separate trees cannot be compared, so the log records the slot
                // of the returned node and its path. Equal logs mean both trees chose the same
                // child at each step.
                int slot = -1;
                for (int i = 0; i < tree->ChildCount(); ++i)
                    if (tree->Child(i) == got) slot = i;
                log[side++].push_back(std::to_string(slot) + " " + got->m_path);
            }
        }
        EXPECT_EQ(log[0], log[1]) << "round " << round;
        EXPECT_EQ(ChildPaths(*plain), ChildPaths(*indexed));
        EXPECT_TRUE(indexed->HasMergeIndex());
        // Ending the scope must take the index off the folder, while the tree itself lives on.
        scope.reset();
        EXPECT_FALSE(indexed->HasMergeIndex());
    }
}

// The inner scope asks for the other strip option on a folder that already has an index. When it
// ends, the index of the outer scope must still be there.
TEST(MergeIndex, NestedScopeLeavesTheOuterOne) {
    auto root = MakeRoot();
    memodir::MergeIndexScope outer(*root, false);
    { memodir::MergeIndexScope inner(*root, true); }
    EXPECT_TRUE(root->HasMergeIndex());
}

// The folder first holds one child fewer than the threshold. An incoming count of kAt - 1 still
// builds nothing, so the two numbers are not added: either the children or the incoming nodes must
// reach the threshold alone.
TEST(MergeIndex, BuiltOnlyForFoldersBigEnough) {
    constexpr std::size_t kAt = memodir::MergeIndexScope::kMergeIndexThreshold;
    auto root = MakeRoot();
    for (std::size_t i = 0; i + 1 < kAt; ++i) AddFile(*root, "f" + std::to_string(i), NF_FAR);
    const struct {
        std::size_t incoming;
        bool built;
    } cases[] = {{0, false}, {kAt - 1, false}, {kAt, true}};
    // Each pass ends its scope before the next begins, so no index is left over to make a later
    // case succeed.
    for (const auto& c : cases) {
        memodir::MergeIndexScope scope(*root, false, c.incoming);
        EXPECT_EQ(root->HasMergeIndex(), c.built) << c.incoming;
    }
    AddFile(*root, "last", NF_FAR);  // the children alone reach it
    memodir::MergeIndexScope scope(*root, false, 0);
    EXPECT_TRUE(root->HasMergeIndex());
}

// The fifth child no longer fits in four slots and doubles the capacity to 8. A folder without an
// array goes to 4 at its first child.
TEST(Growth, DoublesFromFourAndStartsWithoutArray) {
    auto root = MakeRoot();
    memodir& dir = AddFolder(*root, "d", NF_HERE);
    for (int i = 0; i < 5; ++i) AddFile(dir, "f" + std::to_string(i), NF_HERE);
    EXPECT_EQ(dir.Capacity(), 8);
    EXPECT_EQ(dir.ChildCount(), 5);

    memodir bare;  // as the snapshot reader makes it
    EXPECT_EQ(bare.Capacity(), 0);
    EXPECT_TRUE(bare.IsFolder());
    AddFile(bare, "x", NF_HERE);
    EXPECT_EQ(bare.Capacity(), 4);

    // An explicit capacity of 0 has to grow as well, where plain doubling would stay at 0. Five
    // children take it from 0 to 4 and then to 8.
    memodir empty(0, nullptr, "", 0, 0, 0, 0, 0);
    for (int i = 0; i < 5; ++i) AddFile(empty, "f" + std::to_string(i), NF_HERE);
    EXPECT_EQ(empty.Capacity(), 8);
}

// B is on neither side and Z is destroyed by hand, so A, C and S remain in their old order. The
// totals cover the whole subtree: Here is A 10 plus x 1, or 11, and Far is C 20 plus x 2, or 22.
TEST(Compaction, DropsNodesOnNeitherSideAndCountsTheRest) {
    auto root = MakeRoot();
    AddFile(*root, "A", NF_HERE, 0, 0, 10, 0);
    AddFile(*root, "B", 0);
    AddFile(*root, "Z", NF_HERE);
    AddFile(*root, "C", NF_FAR, 0, 0, 0, 20);
    memodir& sub = AddFolder(*root, "S", NF_HERE | NF_FAR);
    AddFile(sub, "x", NF_HERE | NF_FAR, 0, 0, 1, 2);
    AddFolder(sub, "t", NF_FAR);
    root->DestroyChild(2);  // a null slot is skipped and dropped
    root->CompactAndRecount();

    EXPECT_EQ(ChildPaths(*root), (std::vector<std::string>{"A", "C", "S"}));
    // The children counts cover direct children only: A and S Here, C and S Far. File and folder
    // counts go deeper, so foldersFar is 2, for S and the t inside it.
    EXPECT_EQ(root->m_childrenHere, 2u);
    EXPECT_EQ(root->m_childrenFar, 2u);
    EXPECT_EQ(root->m_filesHere, 2u);
    EXPECT_EQ(root->m_filesFar, 2u);
    EXPECT_EQ(root->m_foldersHere, 1u);
    EXPECT_EQ(root->m_foldersFar, 2u);
    EXPECT_EQ(root->m_sizeHere, 11);
    EXPECT_EQ(root->m_sizeFar, 22);
    EXPECT_NE(root->m_subfolderMark, 0u);
    EXPECT_EQ(sub.m_subfolderMark, 1u);
    // Slots past the last child must read as null up to the capacity, with no leftover pointers
    // from before the move.
    for (int i = root->ChildCount(); i < root->Capacity(); ++i) EXPECT_EQ(root->Child(i), nullptr);

    // Recounting again gives the same numbers (statistics are zeroed first).
    root->CompactAndRecount();
    EXPECT_EQ(root->m_filesFar, 2u);
    EXPECT_EQ(root->m_sizeFar, 22);
}

TEST(ForgetFar, RootForgetsTheServerButKeepsExcludedNodes) {
    auto root = MakeRoot();
    AddFile(*root, "both", NF_HERE | NF_FAR, 1, 1, 5, 5);
    AddFile(*root, "faronly", NF_FAR);
    AddFile(*root, "kept", NF_FAR | NF_IGNORE, 0, 0, 0, 9);
    memodir& dir = AddFolder(*root, "d", NF_FAR);
    AddFile(dir, "gone", NF_FAR);
    memodir& mixed = AddFolder(*root, "m", NF_HERE | NF_FAR);
    AddFile(mixed, "here", NF_HERE | NF_FAR);
    AddFile(mixed, "ign", NF_FAR | NF_IGNORE_INHERITED);

    // The first argument covers the node itself, the second spares excluded nodes. both survives
    // through its Here side, faronly is left on neither side and goes, and d follows once its
    // child is gone. The reference dir must not be used after this call.
    EXPECT_TRUE(root->ForgetFar(false, true));
    EXPECT_EQ(ChildPaths(*root), (std::vector<std::string>{"both", "kept", "m"}));
    EXPECT_TRUE(root->m_flags & NF_FAR);  // self false: the root stays on the server
    EXPECT_FALSE(root->Child(0)->m_flags & NF_FAR);
    EXPECT_EQ(root->Child(0)->m_sizeFar, 0);
    EXPECT_TRUE(root->Child(1)->m_flags & NF_FAR);
    EXPECT_EQ(root->Child(1)->m_sizeFar, 9);
    // m still holds an excluded child on the server, so it stays there too.
    EXPECT_TRUE(mixed.m_flags & NF_FAR);
    EXPECT_EQ(ChildPaths(mixed), (std::vector<std::string>{"m/here", "m/ign"}));

    // Without respect for exclusion everything Far goes.
    EXPECT_TRUE(root->ForgetFar(false, false));
    // kept was on the server alone and now disappears. m loses its Far bit but stays, because it
    // still exists locally.
    EXPECT_EQ(ChildPaths(*root), (std::vector<std::string>{"both", "m"}));
    EXPECT_FALSE(mixed.m_flags & NF_FAR);
}

TEST(MarkSynchronized, CopiesHereToFarAndDropsServerOnlyChildren) {
    auto root = MakeRoot();
    memodir& dir = AddFolder(*root, "d", NF_HERE);
    AddFile(dir, "new", NF_HERE, 100, 0, 10, 0);
    AddFile(dir, "old", NF_FAR, 0, 50, 0, 3);
    AddFile(dir, "ign", NF_HERE | NF_IGNORE, 7, 0, 1, 0);

    // new takes its Here values, so its Far date goes from 0 to 100 and its Far size from 0 to 10.
    // old exists only on the server and is removed.
    EXPECT_TRUE(dir.MarkSynchronized(true));
    EXPECT_EQ(ChildPaths(dir), (std::vector<std::string>{"d/new", "d/ign"}));
    const memofik& n = *dir.Child(0);
    EXPECT_TRUE(n.m_flags & NF_FAR);
    EXPECT_EQ(n.m_dateFar, 100);
    EXPECT_EQ(n.m_sizeFar, 10);
    EXPECT_FALSE(dir.Child(1)->m_flags & NF_FAR);  // excluded: unchanged
    EXPECT_TRUE(dir.m_flags & NF_FAR);
    EXPECT_EQ(dir.m_sizeFar, dir.m_sizeHere);

    // A node without a Here side has nothing to copy, and the call reports this by returning
    // false.
    memofik farOnly(nullptr, "x", NF_FAR, 0, 0, 0, 0);
    EXPECT_FALSE(farOnly.MarkSynchronized(true));
}

// The chain is a, b, c, d, f from the top. The walk from f marks d and c and ends at b. Because a
// lacks the bit although b has it, the test can tell this from a walk that runs up to the root.
TEST(MarkFarUpwards, StopsAtTheFirstAncestorOnTheServer) {
    auto root = MakeRoot();
    memodir& a = AddFolder(*root, "a", NF_HERE);
    memodir& b = AddFolder(a, "b", NF_HERE | NF_FAR);
    memodir& c = AddFolder(b, "c", NF_HERE);
    memodir& d = AddFolder(c, "d", NF_HERE);
    memofik& f = AddFile(d, "f", NF_HERE);
    f.MarkFarUpwards();
    EXPECT_TRUE(d.m_flags & NF_FAR);
    EXPECT_TRUE(c.m_flags & NF_FAR);
    EXPECT_FALSE(a.m_flags & NF_FAR);  // b already had it
}

// The inherited bits are derived: each follows from the own bits of the folders above. A setter
// must therefore work them out again for the whole subtree, not just switch them on or off.
TEST(Inheritance, IgnoreAndImportReachEveryDescendant) {
    auto root = MakeRoot();
    memodir& a = AddFolder(*root, "a", NF_HERE);
    memodir& b = AddFolder(a, "b", NF_HERE | NF_IGNORE_PARAMS);
    memofik& f = AddFile(b, "f", NF_HERE);
    memofik& g = AddFile(a, "g", NF_HERE);

    root->SetIgnoreInherited(false);  // the refresh: b's own bit reaches f
    EXPECT_TRUE(f.m_flags & NF_IGNORE_INHERITED);
    EXPECT_FALSE(g.m_flags & NF_IGNORE_INHERITED);

    a.SetIgnore(true);
    EXPECT_TRUE(g.m_flags & NF_IGNORE_INHERITED);
    EXPECT_TRUE(b.m_flags & NF_IGNORE_INHERITED);
    // g had the bit from a alone and loses it. For f the recalculation meets NF_IGNORE_PARAMS on
    // b, so clearing every descendant blindly would be wrong.
    a.SetIgnore(false);
    EXPECT_FALSE(g.m_flags & NF_IGNORE_INHERITED);
    EXPECT_TRUE(f.m_flags & NF_IGNORE_INHERITED);  // b still ignores by parameters
    b.SetIgnoreByParameters(false);
    EXPECT_FALSE(f.m_flags & NF_IGNORE_INHERITED);

    a.SetImport(true);
    EXPECT_TRUE(f.m_flags & NF_IMPORT_INHERITED);
    // The inherited bit belongs to descendants; a itself carries only its own import bit.
    EXPECT_FALSE(a.m_flags & NF_IMPORT_INHERITED);
    root->SetImportInherited(false);
    EXPECT_TRUE(f.m_flags & NF_IMPORT_INHERITED);  // recomputed from a's own bit
    a.SetImport(false);
    EXPECT_FALSE(f.m_flags & NF_IMPORT_INHERITED);

    // The update mode is passed down to f through b, but never up to the root.
    a.SetUpdateMode(UM_APPEND);
    EXPECT_EQ(ModeOf(f.m_flags), UM_APPEND);
    EXPECT_EQ(ModeOf(root->m_flags), UM_REPLACE);
    // 6 is binary 110. Only its two low bits, 10, may be stored, and they must read back as
    // UM_COMPLETE without disturbing a neighbouring flag.
    f.SetUpdateMode(static_cast<UpdateMode>(6));  // only two bits
    EXPECT_EQ(ModeOf(f.m_flags), UM_COMPLETE);

    f.m_flags |= NF_DENY;
    b.m_flags |= NF_DENY;
    a.ClearDeny();
    EXPECT_FALSE((f.m_flags | b.m_flags) & NF_DENY);
}

// Regression: a server-only file inside a folder that exists locally must get the ignore rules
// too; the scan never sees it.
TEST(RecheckIgnoreByParameters, ReachesServerOnlyNodesAtAnyDepth) {
    // The rule is the bare word bak, which has to match old.bak and leave page.htm alone.
    SiteRules rules;
    ASSERT_TRUE(rules.m_ignoreList.Add("bak"));
    auto root = MakeRoot();
    memofik& top = AddFile(*root, "old.bak", NF_FAR);
    memodir& dir = AddFolder(*root, "d", NF_HERE | NF_FAR);
    memofik& deep = AddFile(dir, "old.bak", NF_FAR);
    memofik& local = AddFile(dir, "x.bak", NF_HERE);  // the scan's business
    // This bit is set beforehand although no rule matches, so the recheck must be able to clear
    // the mark as well as set it.
    memofik& kept = AddFile(dir, "page.htm", NF_FAR | NF_IGNORE_PARAMS);

    root->RecheckIgnoreByParameters(rules);
    EXPECT_TRUE(top.m_flags & NF_IGNORE_PARAMS);
    EXPECT_TRUE(deep.m_flags & NF_IGNORE_PARAMS);
    EXPECT_FALSE(local.m_flags & NF_IGNORE_PARAMS);
    EXPECT_FALSE(kept.m_flags & NF_IGNORE_PARAMS);  // no longer matches the rules
}

TEST(Lookups, FindByPathAndCollectImports) {
    auto root = MakeRoot();
    memodir& a = AddFolder(*root, "a", NF_HERE);
    memofik& f = AddFile(a, "Index.htm", NF_HERE);
    memodir& imp = AddFolder(*root, "imp", NF_FAR | NF_IMPORT);
    AddFile(imp, "inner", NF_FAR | NF_IMPORT);
    memodir& ign = AddFolder(*root, "ign", NF_FAR | NF_IGNORE);
    AddFile(ign, "skipped", NF_FAR | NF_IMPORT);
    memofik& own = AddFile(a, "own", NF_FAR | NF_IMPORT);
    AddFile(a, "excl", NF_FAR | NF_IMPORT | NF_IGNORE_PARAMS);

    // Lookup ignores case, takes the empty path as the root and returns null when nothing matches.
    EXPECT_EQ(root->FindByPath("A/INDEX.HTM"), &f);
    EXPECT_EQ(root->FindByPath(""), root.get());
    EXPECT_EQ(root->FindByPath("a/missing"), nullptr);

    std::vector<memofik*> imports;
    root->CollectImports(imports);
    // imp is collected as a whole, so inner is not listed again. Nothing below the ignored ign is
    // visited, and excl is excluded by its own flag. own comes first because a stands before imp
    // among the root's children.
    EXPECT_EQ(imports, (std::vector<memofik*>{&own, &imp}));
}

// The .lnk ending is hidden only when NF_SHORTCUT is set, whatever its case. A link shows its
// target after the name in DisplayName, while ShortName leaves it out.
TEST(Names, ShortAndDisplayNames) {
    const struct {
        const char* path;
        NodeFlags flags;
        const char* target;
        const char* shortName;
        const char* display;
    } cases[] = {
        {"a/b/page.htm", 0, "", "page.htm", "page.htm"},
        {"docs.lnk", NF_SHORTCUT, "", "docs", "docs"},
        {"docs.lnk", 0, "", "docs.lnk", "docs.lnk"},  // unresolved shortcut keeps its name
        {"x/Img.LNK", NF_SHORTCUT, "", "Img", "Img"},
        {"www", NF_LINK, "/var/www", "www", "www-> /var/www"},
        {"", 0, "", "", ""},
    };
    for (const auto& c : cases) {
        memofik n(nullptr, c.path, c.flags, 0, 0, 0, 0);
        n.m_linkTarget = c.target;
        EXPECT_EQ(n.ShortName(), c.shortName) << c.path;
        EXPECT_EQ(n.DisplayName(), c.display) << c.path;
    }
}

// Stands in for the real tree control and records what it is told. Item numbers start at 1, so 0
// remains free to mean no item, or no parent in the case of the root.
class FakeTreeControl : public FolderTreeControl {
public:
    struct Item {
        TreeItem parent = 0;
        std::string text;
        int image = 0;
    };
    TreeItem InsertItem(TreeItem parent, const std::string& text, int image, int selectedImage) override {
        EXPECT_EQ(image, selectedImage);
        items[++last] = Item{parent, text, image};
        return last;
    }
    // Keeps the order of the calls, since the test checks when each level is sorted as well as
    // which ones are.
    void SortChildren(TreeItem parent) override { sorted.push_back(parent); }

    std::map<TreeItem, Item> items;
    std::vector<TreeItem> sorted;
    TreeItem last = 0;
};

TEST(FolderTree, ItemsLeavesAndLookup) {
    // The leaf text is compared with the English word below, so the language must be set before
    // the items are added.
    SetLanguage(Language::English);
    auto root = MakeRoot();
    memodir& a = AddFolder(*root, "a", NF_HERE | NF_FAR);
    memodir& b = AddFolder(a, "b.lnk", NF_HERE | NF_SHORTCUT);
    AddFile(a, "f", NF_HERE);
    memodir& c = AddFolder(*root, "c", NF_FAR);
    root->CompactAndRecount();
    root->SetState(ST_FOLDER_OK);
    b.SetState(ST_CREATE_FOLDER_FAR);
    c.SetState(ST_ERASE_FOLDER_FAR);

    FakeTreeControl control;
    root->AddTreeItems(control);
    // The folders are root, a, b and c. b and c contain no subfolder and get a leaf each, while a
    // has b below it and gets none. The file f has no item of its own.
    ASSERT_EQ(control.items.size(), 6u);  // 4 folders + leaves under b and c
    const auto& rootItem = control.items.at(root->m_treeItem);
    EXPECT_EQ(rootItem.parent, 0u);
    EXPECT_EQ(rootItem.image, ST_FOLDER_OK);
    const auto& bItem = control.items.at(b.m_treeItem);
    EXPECT_EQ(bItem.parent, a.m_treeItem);
    EXPECT_EQ(bItem.text, "b");
    // b is the shortcut folder in this tree, and its image is its state plus 9; the root shows its
    // state unchanged.
    EXPECT_EQ(bItem.image, ST_CREATE_FOLDER_FAR + 9);
    EXPECT_EQ(a.m_leafItem, 0u);
    ASSERT_NE(b.m_leafItem, 0u);
    EXPECT_EQ(control.items.at(b.m_leafItem).text, "files");
    EXPECT_EQ(control.items.at(b.m_leafItem).parent, b.m_treeItem);
    EXPECT_EQ(control.items.at(b.m_leafItem).image, 0);
    // A level is sorted after the folders below it have been added, so a comes before the root. b
    // and c have no subfolders and are not sorted.
    EXPECT_EQ(control.sorted, (std::vector<TreeItem>{a.m_treeItem, root->m_treeItem}));

    EXPECT_EQ(root->FindByTreeItem(b.m_leafItem), &b);
    EXPECT_EQ(root->FindByTreeItem(c.m_treeItem), &c);
    EXPECT_EQ(root->FindByTreeItem(root->m_treeItem), root.get());
    // a has no leaf and so holds 0 in m_leafItem. A search that simply compared numbers would
    // return a here, so 0 must be refused.
    EXPECT_EQ(root->FindByTreeItem(0), nullptr);
    EXPECT_EQ(root->FindByTreeItem(999), nullptr);
}

}  // namespace
}  // namespace orv
