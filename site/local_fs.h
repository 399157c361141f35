#pragma once
// The few file-system calls the local scan needs, over POSIX.
//
// Entries are described as a directory listing sees them: a symbolic link is followed, so a
// link to a folder is a folder and a link to a file has that file's date and size. A link whose
// target is missing is still listed, with the link's own data, so that it is not silently lost.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "node_flags.h"

namespace orv::localfs {

struct DirEntry {
    std::string name;  // last component only
    bool isDirectory = false;
    SiteTime lastWrite = 0;  // clamped to the 32-bit range
    std::uint64_t size = 0;
};

struct DirListing {
    std::vector<DirEntry> entries;  // sorted by name, without "." and ".."
    // Identity of the listed directory, to notice a folder reached again through a link.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Lists every entry of `path`. Fails (errno-style code in `error`) when the directory cannot be
// opened; entries that vanish while being listed are left out.
[[nodiscard]] bool ListDirectory(const std::string& path, DirListing& out, int* error = nullptr);

// Looks up one path (no pattern); `out.name` is its last component.
[[nodiscard]] bool LookUp(const std::string& path, DirEntry& out);

// Shell-style match ('*', '?', '[...]') of one name, without regard to ASCII letter case.
bool NameMatches(std::string_view name, const std::string& pattern);

// True when some entry of the directory `path` matches `pattern`.
bool DirectoryHasMatch(const std::string& path, const std::string& pattern);

// Longest target a path-file shortcut may name; longer first lines do not resolve.
inline constexpr std::size_t kMaxShortcutTarget = 4096;

// Resolves the shortcut `path` (its name ends in ".lnk"): a symbolic link gives its target (a
// relative target is taken from the link's folder); a regular file gives its first line when
// that is an absolute path. Anything else does not resolve. The target need not exist.
[[nodiscard]] bool ResolveShortcut(const std::string& path, std::string& target);

}  // namespace orv::localfs
