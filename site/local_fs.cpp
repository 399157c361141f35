/*
 * Reads folders and single paths through POSIX calls and turns each stat result into a DirEntry.
 * ListDirectory and LookUp share StatAt and Describe, so a path looked up alone gets the same
 * type, date and size as in its folder's listing. ResolveShortcut reads a link's target itself and
 * hands a regular file to ReadPathFile. Nothing is kept between calls: directory handles close
 * with their DirHandle, and ReadPathFile closes its own descriptor on each way out.
 */
#include "local_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "posix_io.h"
#include "site_rules.h"

namespace orv::localfs {

namespace {

SiteTime ClampTime(std::int64_t seconds) {
    // Dates are 32-bit in the tree; a far date must not wrap into a negative one.
    constexpr std::int64_t lo = std::numeric_limits<SiteTime>::min();
    constexpr std::int64_t hi = std::numeric_limits<SiteTime>::max();
    return static_cast<SiteTime>(std::clamp(seconds, lo, hi));
}

// Fills everything but the name, which the caller sets. A folder's size is reported as 0, since
// st_size of a directory depends on the file system.
void Describe(const struct stat& st, DirEntry& out) {
    out.isDirectory = S_ISDIR(st.st_mode);
    out.lastWrite = ClampTime(st.st_mtim.tv_sec);
    out.size = out.isDirectory ? 0 : static_cast<std::uint64_t>(st.st_size);
}

// stat, and lstat when the entry is a link to nothing.
bool StatAt(int dirFd, const char* name, struct stat& st) {
    // The second call runs only when following the link failed. When both fail the entry is gone
    // or cannot be examined, and callers drop it.
    return fstatat(dirFd, name, &st, 0) == 0 || fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle OpenDir(const std::string& path, int* error) {
    DirHandle dir(opendir(path.c_str()));
    if (!dir && error) *error = errno;
    return dir;
}

bool ReadPathFile(const std::string& path, std::string& target) {
    // O_NOFOLLOW refuses a symbolic link put in place since the caller's lstat. O_NONBLOCK keeps
    // the open itself from waiting on a FIFO with no writer, before fstat can reject it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // Only a regular file is read: a FIFO or device named *.lnk must not block or stream.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    // One byte beyond the limit tells a line that fits from one that is too long: 4096 characters
    // and a newline pass, 4097 bytes without a newline do not.
    std::string buffer(kMaxShortcutTarget + 1, '\0');
    std::size_t n = 0;
    const bool read = ReadFull(fd, buffer.data(), buffer.size(), n);
    close(fd);
    if (!read || n == 0) return false;
    buffer.resize(n);
    const std::size_t newline = buffer.find('\n');
    if (newline == std::string::npos && buffer.size() > kMaxShortcutTarget) return false;
    std::string line = buffer.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() != '/' || line.find('\0') != std::string::npos) return false;
    target = std::move(line);
    return true;
}

}  // namespace

bool ListDirectory(const std::string& path, DirListing& out, int* error) {
    out = DirListing{};
    DirHandle dir = OpenDir(path, error);
    if (!dir) return false;
    // The descriptor belongs to the DIR and is closed with it, so it must not be closed
    // separately. Looking names up relative to it keeps to the opened folder even if the path is
    // renamed meanwhile.
    const int fd = dirfd(dir.get());
    struct stat self {};
    if (fstat(fd, &self) == 0) {
        out.device = static_cast<std::uint64_t>(self.st_dev);
        out.inode = static_cast<std::uint64_t>(self.st_ino);
    }
    errno = 0;
    while (const dirent* d = readdir(dir.get())) {
        if (IsDotOrDotDot(d->d_name)) continue;
        struct stat st {};
        if (!StatAt(fd, d->d_name, st)) continue;
        DirEntry entry;
        entry.name = d->d_name;
        Describe(st, entry);
        out.entries.push_back(std::move(entry));
    }
    // Sorted, so that the child order of the tree does not depend on the file system.
    std::sort(out.entries.begin(), out.entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return true;
}

bool LookUp(const std::string& path, DirEntry& out) {
    struct stat st {};
    if (!StatAt(AT_FDCWD, path.c_str(), st)) return false;
    // A folder may be named with a trailing '/' ("/srv/docs/"); its name is the part before.
    std::string_view trimmed(path);
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    // "/srv/docs/" gives "docs", and a bare "docs" is its own name. "/" leaves an empty name, so
    // the lookup returns false although the root exists.
    const std::size_t slash = trimmed.find_last_of('/');
    out.name = std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
    Describe(st, out);
    return !out.name.empty();
}

bool NameMatches(std::string_view name, const std::string& pattern) {
    // fnmatch needs a terminated string, which a string_view does not promise. Without FNM_PERIOD
    // a leading dot is nothing special, so "*" also matches ".profile".
    const std::string n(name);
    return fnmatch(pattern.c_str(), n.c_str(), FNM_CASEFOLD) == 0;
}

bool DirectoryHasMatch(const std::string& path, const std::string& pattern) {
    DirHandle dir = OpenDir(path, nullptr);
    if (!dir) return false;
    while (const dirent* d = readdir(dir.get())) {
        if (!IsDotOrDotDot(d->d_name) && NameMatches(d->d_name, pattern)) return true;
    }
    return false;
}

bool ResolveShortcut(const std::string& path, std::string& target) {
    if (!HasLnkSuffix(path)) return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return ReadPathFile(path, target);
    if (!S_ISLNK(st.st_mode)) return false;

    std::string buffer(kMaxShortcutTarget + 1, '\0');
    // readlink neither terminates the text nor reports truncation; a result that fills the extra
    // byte is therefore over the limit and refused.
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) > kMaxShortcutTarget) return false;
    buffer.resize(static_cast<std::size_t>(n));
    if (buffer.front() != '/') {
        const std::size_t slash = path.find_last_of('/');
        // For "/srv/a/x.lnk" the target "../b" becomes "/srv/a/../b"; the dots are not collapsed.
        if (slash != std::string::npos) buffer = path.substr(0, slash + 1) + buffer;
    }
    target = std::move(buffer);
    return true;
}

}  // namespace orv::localfs
