/*
 * Checks which risk CheckMassErase reports for a planned synchronisation. Each case builds a small
 * tree of far and local files and a stack of pending erasures, then passes both to the check with
 * a connection entry whose local folder may be good, missing, empty or unreadable. The tree and
 * the stack are made in memory, while the local folder is a real path in a temporary directory, so
 * the two can disagree on purpose.
 */
#include "erase_guard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "temp_dir.h"

namespace orv {
namespace {

// A far side of `farFiles` files, `localFiles` of them also here; the stack erases `erased` of
// the far-only ones.
struct Site {
    Site(int farFiles, int localFiles, int erased) {
        root = std::make_unique<memodir>(64, nullptr, std::string(), NF_HERE | NF_FAR, 0, 0, 0.0, 0.0);
        auto* folder =
            new memodir(64, root.get(), "pages", NF_FOLDER | NF_FAR | (localFiles ? NF_HERE : 0), 0, 0, 0, 0);
        // The tree takes ownership here; the raw pointer stays usable because the folder lives as
        // long as its root.
        root->AppendChild(std::unique_ptr<memofik>(folder));
        for (int i = 0; i < farFiles; ++i) {
            // The first `localFiles` files exist on both sides and the rest are far-only. With 10
            // and 6, f0 to f5 are on both sides and f6 to f9 can be erased.
            const NodeFlags here = i < localFiles ? NF_HERE : 0;
            auto file =
                std::make_unique<memofik>(folder, "pages/f" + std::to_string(i), NF_FAR | here, 0, 0, 0, 0);
            // Taken before the move below, which leaves `file` null.
            memofik* node = file.get();
            folder->AppendChild(std::move(file));
            if (!here && erased > 0) {
                (void)stack.Push(node, SIDE_FAR, OP_ERASE_FILE);
                --erased;
            }
        }
    }
    // Declared before the stack, so it is destroyed after it: the nodes the stack was given
    // outlive the stack.
    std::unique_ptr<memodir> root;
    OperationStack stack;
};

TEST(EraseGuard, HalfTheServerOrABadLocalFolderIsAMassErase) {
    test::TempDir dir;
    dir.Write("full/index.htm", "x");
    dir.MakeDir("empty");
    dir.MakeDir("locked");
    dir.Write("plain", "x");
    // Half is still accepted: 5 of 10 gives None and 6 of 10 gives MostFiles. "the only file"
    // erases 1 of 1, yet the answer is LocalEmpty, so having no local file in the tree outranks
    // the share, even though the folder on disk holds index.htm. With nothing to erase, a missing
    // folder is no risk.
    const struct {
        const char* name;
        std::string local;
        int far, here, erased;
        EraseRisk risk;
    } cases[] = {
        {"nothing erased", dir / "missing", 10, 0, 0, EraseRisk::None},
        {"a few erased", dir / "full", 10, 6, 4, EraseRisk::None},
        {"exactly half", dir / "full", 10, 5, 5, EraseRisk::None},
        {"more than half", dir / "full", 10, 4, 6, EraseRisk::MostFiles},
        {"the only file", dir / "full", 1, 0, 1, EraseRisk::LocalEmpty},
        {"no local folder set", "", 10, 9, 1, EraseRisk::LocalMissing},
        {"local folder gone", dir / "missing", 10, 9, 1, EraseRisk::LocalMissing},
        {"a file, not a folder", dir / "plain", 10, 9, 1, EraseRisk::LocalMissing},
        {"nothing found here", dir / "empty", 10, 0, 1, EraseRisk::LocalEmpty},
    };
    for (const auto& c : cases) {
        Site site(c.far, c.here, c.erased);
        ConnectionEntry entry;
        entry.localFolder = c.local;
        const EraseCheck check = CheckMassErase(entry, *site.root, site.stack);
        EXPECT_EQ(check.risk, c.risk) << c.name;
        EXPECT_EQ(check.erasing, c.erased) << c.name;
        if (c.erased) {
            EXPECT_EQ(check.farFiles, c.far) << c.name;
        }
    }
    // Unreadable (root reads everything, so only when not root).
    if (::geteuid() != 0) {
        ::chmod((dir / "locked").c_str(), 0);
        // One erasure out of ten is far below half, so only the unreadable folder can raise the
        // risk.
        Site site(10, 9, 1);
        ConnectionEntry entry;
        entry.localFolder = dir / "locked";
        EXPECT_EQ(CheckMassErase(entry, *site.root, site.stack).risk, EraseRisk::LocalUnreadable);
        ::chmod((dir / "locked").c_str(), 0700);
    }
}

// Erasures here (an import, the reverse direction) never empty the server.
TEST(EraseGuard, LocalErasuresAreNotCounted) {
    Site site(4, 4, 0);
    // Four pushes against four far files would be over half if the side were ignored. They all
    // name the folder, the root's only child.
    for (int i = 0; i < 4; ++i) (void)site.stack.Push(site.root->Child(0), SIDE_HERE, OP_ERASE_FILE);
    ConnectionEntry entry;
    EXPECT_EQ(CheckMassErase(entry, *site.root, site.stack).risk, EraseRisk::None);
}

}  // namespace
}  // namespace orv
