// The file-system layer under the scan: shortcut resolution and the marker pattern.

#include "local_fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <string>

#include "temp_dir.h"

namespace orv {
namespace {

using test::TempDir;

// Two kinds of shortcut are covered: symbolic links, and plain files whose name ends in .lnk and
// whose first line is the target.
TEST(LocalFs, ResolveShortcut) {
    TempDir dir;
    dir.Write("target/file.htm", "x");
    dir.Link(dir / "target", "abs.lnk");
    // A relative symbolic link is resolved against the folder that holds it, whereas a relative
    // path written in a text shortcut is refused.
    dir.Link("target/file.htm", "rel.lnk");
    dir.Link("/no/such/place", "dangling.lnk");
    // Just the first line counts, and its carriage return must not become part of the path.
    dir.Write("crlf.lnk", "/srv/pages\r\nsecond line\n");
    dir.Write("noeol.lnk", "/srv/pages");
    dir.Write("relative.lnk", "srv/pages\n");
    dir.Write("empty.lnk", "");
    dir.Write("blank-first.lnk", "\n/srv/pages\n");
    // The slash makes this one character longer than the limit.
    dir.Write("long.lnk", "/" + std::string(localfs::kMaxShortcutTarget, 'a'));
    // The explicit length of 7 keeps the zero byte and what follows it; built from the literal
    // alone, the string would stop after "/srv" and look valid.
    dir.Write("nul.lnk", std::string("/srv\0x\n", 7));
    dir.Write("plain.txt", "/srv/pages\n");
    dir.MakeDir("folder.lnk");
    // Opening a pipe for reading waits for a writer, and none ever comes here.
    ASSERT_EQ(mkfifo((dir / "pipe.lnk").c_str(), 0600), 0);

    struct Case {
        const char* name;
        bool resolves;
        std::string target;
    };
    const Case cases[] = {
        {"abs.lnk", true, dir / "target"},
        {"rel.lnk", true, dir / "target/file.htm"},
        {"dangling.lnk", true, "/no/such/place"},  // resolves; the lookup of the target fails
        {"crlf.lnk", true, "/srv/pages"},
        {"noeol.lnk", true, "/srv/pages"},
        {"relative.lnk", false, ""},
        {"empty.lnk", false, ""},
        {"blank-first.lnk", false, ""},
        {"long.lnk", false, ""},
        {"nul.lnk", false, ""},
        {"plain.txt", false, ""},
        {"folder.lnk", false, ""},
        {"pipe.lnk", false, ""},  // must not block
        {"missing.lnk", false, ""},
    };
    for (const Case& c : cases) {
        std::string target;
        EXPECT_EQ(localfs::ResolveShortcut(dir / c.name, target), c.resolves) << c.name;
        EXPECT_EQ(target, c.target) << c.name;  // untouched when it does not resolve
    }
}

TEST(LocalFs, MarkerPatternIgnoresLetterCase) {
    const std::string pattern = "0 working*";
    EXPECT_TRUE(localfs::NameMatches("0 working copy.txt", pattern));
    // The star also matches nothing, so the bare "0 Working" is accepted. The pattern covers the
    // whole name, which is why a leading "x" fails.
    EXPECT_TRUE(localfs::NameMatches("0 Working", pattern));
    EXPECT_FALSE(localfs::NameMatches("0working", pattern));
    EXPECT_FALSE(localfs::NameMatches("x0 working", pattern));

    TempDir dir;
    dir.Write("a/0 WORKING.txt", "");
    dir.Write("b/working.txt", "");
    EXPECT_TRUE(localfs::DirectoryHasMatch(dir / "a", pattern));
    EXPECT_FALSE(localfs::DirectoryHasMatch(dir / "b", pattern));
    // A folder that does not exist simply has no match.
    EXPECT_FALSE(localfs::DirectoryHasMatch(dir / "none", pattern));
}

TEST(LocalFs, ListingFollowsLinksAndKeepsDanglingOnes) {
    TempDir dir;
    dir.Write("real/page.htm", "12345");
    dir.SetTime("real/page.htm", 1234567890);
    dir.Link(dir / "real", "d/tofolder");
    dir.Link(dir / "real/page.htm", "d/tofile");
    dir.Link("/no/such/place", "d/dangling");
    // With no target to take a date from, the listing has to fall back on the link's own time, set
    // here.
    dir.SetTime("d/dangling", 1000);
    dir.Write("d/future", "");
    // The low 32 bits of this value are all zero, so a plain cut to 32 bits would give 0 instead
    // of the maximum.
    dir.SetTime("d/future", std::int64_t{1} << 33);  // past 2038: clamped, not wrapped

    localfs::DirListing listing;
    ASSERT_TRUE(localfs::ListDirectory(dir / "d", listing));
    ASSERT_EQ(listing.entries.size(), 4u);
    // Entries come back sorted by name, not in the order they were created, so fixed indexes can
    // be used.
    EXPECT_EQ(listing.entries[0].name, "dangling");
    EXPECT_FALSE(listing.entries[0].isDirectory);
    EXPECT_EQ(listing.entries[0].lastWrite, 1000);
    EXPECT_EQ(listing.entries[1].name, "future");
    EXPECT_EQ(listing.entries[1].lastWrite, std::numeric_limits<SiteTime>::max());
    EXPECT_EQ(listing.entries[2].name, "tofile");
    // Size and date are those of the target: the five bytes of page.htm, not the length of the
    // link's path.
    EXPECT_EQ(listing.entries[2].size, 5u);
    EXPECT_EQ(listing.entries[2].lastWrite, 1234567890);
    EXPECT_EQ(listing.entries[3].name, "tofolder");
    EXPECT_TRUE(listing.entries[3].isDirectory);

    int error = 0;
    // The error code is optional, as the call above shows, and tells a missing folder from an
    // empty one.
    EXPECT_FALSE(localfs::ListDirectory(dir / "absent", listing, &error));
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace orv
