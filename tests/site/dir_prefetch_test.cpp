// Listings read ahead on worker threads must be exactly the listings read in place.

#include "dir_prefetch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace orv::localfs {
namespace {

using test::TempDir;

std::string Describe(bool ok, const DirListing& listing) {
    std::string out = ok ? "ok" : "failed";
    out += " " + std::to_string(listing.device) + ":" + std::to_string(listing.inode);
    for (const DirEntry& e : listing.entries)
        out += " " + e.name + (e.isDirectory ? "/" : "") + "=" + std::to_string(e.size) + "@" +
               std::to_string(e.lastWrite);
    return out;
}

std::string Direct(const std::string& path) {
    DirListing listing;
    const bool ok = ListDirectory(path, listing);
    return Describe(ok, listing);
}

TEST(DirPrefetcher, HandsOverWhatListDirectoryReads) {
    TempDir dir;
    std::vector<std::string> folders;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "d" + std::to_string(i);
        dir.Write(name + "/a.htm", std::string(static_cast<std::size_t>(i), 'x'));
        dir.MakeDir(name + "/sub");
        folders.push_back(dir / name);
    }
    dir.Link("d0", "alias");  // the same folder under a second path
    const std::string missing = dir / "absent";
    const std::string file = dir / "d3/a.htm";

    for (int workers : {0, 1, 3}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        DirPrefetcher ahead(workers);
        std::vector<std::string> queued = folders;
        queued.insert(queued.end(), {missing, file, dir / "alias", folders[0]});  // one twice
        ahead.Ahead(queued);
        // Asked in the order queued, out of it, twice, and never queued at all.
        const std::vector<std::string> asked = {folders[0], folders[29],   missing,        file,
                                                folders[0], dir / "alias", dir / "d5/sub", dir.Path()};
        for (const std::string& path : asked) {
            DirListing listing;
            const bool ok = ahead.List(path, listing);
            EXPECT_EQ(Describe(ok, listing), Direct(path)) << path;
        }
        // The rest is left unread or unclaimed: the destructor must still stop the workers.
    }
}

}  // namespace
}  // namespace orv::localfs
