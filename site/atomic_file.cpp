/*
 * Replaces files through a temporary one and reads files up to a limit. A write runs
 * CreateReplacementBeside(), WriteAll() and CommitTemporary() in that order; the caller owns the
 * descriptor until CommitTemporary() takes it over. The steps report through errno, so it is saved
 * before any clean-up call that could change it. The process id in each temporary name lets a
 * later run recognise what an ended writer left behind.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "posix_io.h"

namespace orv {

namespace {

void SetError(std::string* error, const std::string& what, int code) {
    if (error) *error = what + ": " + ErrorText(code);
}

// Gives `.` for `a.txt`, `/` for `/a.txt` and `/srv` for `/srv/a.txt`. The temporary file has to
// be in this folder because rename() cannot cross file systems.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

constexpr std::string_view kTempSuffix = ".tmp";
// Indexed by TempWriter.
constexpr std::string_view kTempPrefixes[] = {".orvesta-", ".permutel-"};

// Reads the decimal number at the start of `text` and removes it; false when there is none or
// it would not fit.
bool TakeNumber(std::string_view& text, std::uint64_t& value) {
    std::size_t i = 0;
    value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Stops at a 19th digit: eighteen digits stay below 10^18, which 64 bits hold without
        // overflow.
        if (i >= 18) return false;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    text.remove_prefix(i);
    return i > 0;
}

// The writer's process id of a temporary name, 0 when the name is none.
std::uint64_t WriterOf(std::string_view name) {
    for (const std::string_view prefix : kTempPrefixes) {
        if (!name.starts_with(prefix)) continue;
        name.remove_prefix(prefix.size());
        std::uint64_t pid = 0, counter = 0;
        // `.orvesta-4711-3.tmp` gives 4711. A missing number, another separator or anything after
        // the suffix makes the name foreign, which gives 0.
        if (!TakeNumber(name, pid) || !name.starts_with('-')) return 0;
        name.remove_prefix(1);
        if (!TakeNumber(name, counter) || name != kTempSuffix) return 0;
        return pid;
    }
    return 0;
}

// Makes the rename itself durable; a folder that cannot be synced is no failure of the write.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

// O_EXCL makes a name clash with another writer (another thread or process writing in the same
// folder) retry with the next name.
int CreateTemporaryBeside(const std::string& path, std::string& tempPath, TempWriter writer) {
    // Shared by all threads and both prefixes, so names made in one process differ until the
    // counter wraps.
    static std::atomic<unsigned> counter{0};
    std::string folder = FolderOf(path);
    if (folder.back() != '/') folder += '/';
    const std::string_view prefix = kTempPrefixes[static_cast<int>(writer)];
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + std::string(prefix) + std::to_string(::getpid()) + "-" +
                   std::to_string(counter++) + std::string(kTempSuffix);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another attempt; any other error goes back to the caller at
        // once with its errno.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int CreateReplacementBeside(const std::string& path, std::string& tempPath) {
    const int fd = CreateTemporaryBeside(path, tempPath);
    if (fd < 0) return fd;
    struct stat old {};
    // The umask applies to open() but not to fchmod(), so a 0664 file stays 0664 under umask 022.
    // If this fails, the write goes on with the mode the new file already has.
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) (void)::fchmod(fd, old.st_mode & 07777);
    return fd;
}

bool CommitTemporary(int fd, const std::string& tempPath, const std::string& path) {
    // The contents must reach the disk before the rename, or a crash could leave the target's name
    // on incomplete data.
    bool ok = ::fsync(fd) == 0;
    int code = errno;
    // close() can still report a write error, which also prevents the rename. After a failed
    // fsync() the earlier code is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(tempPath.c_str());
        // unlink() may have changed errno, and the caller is to see the first failure.
        errno = code;
        return false;
    }
    SyncFolder(FolderOf(path));
    return true;
}

bool IsTemporaryName(std::string_view name) {
    return WriterOf(name) != 0;
}

bool IsStaleTemporaryName(std::string_view name) {
    const std::uint64_t pid = WriterOf(name);
    if (pid == 0) return false;
    // A file of this very process may still be in use by another thread.
    if (pid == static_cast<std::uint64_t>(::getpid())) return false;
    if (pid > static_cast<std::uint64_t>(INT32_MAX)) return true;  // no process has such a number
    // Signal 0 sends nothing and only checks that the process exists. EPERM means that it runs
    // under another user, so ESRCH alone counts as ended. The range check above also keeps the
    // cast from giving a negative number, which kill() would take for a process group.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string* error) {
    std::string tempPath;
    const int fd = CreateReplacementBeside(path, tempPath);
    if (fd < 0) {
        SetError(error, "cannot create a temporary file beside " + path, errno);
        return false;
    }
    if (!WriteAll(fd, contents)) {
        const int code = errno;
        ::close(fd);
        ::unlink(tempPath.c_str());
        SetError(error, "cannot write " + path, code);
        return false;
    }
    // CommitTemporary() has already closed the descriptor and removed the file, so only the
    // message is left to do.
    if (!CommitTemporary(fd, tempPath, path)) {
        SetError(error, "cannot write " + path, errno);
        return false;
    }
    return true;
}

bool ReadFilePrefix(const std::string& path, std::size_t limit, std::string& out, bool* tooLarge,
                    std::string* error) {
    out.clear();
    if (tooLarge) *tooLarge = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot open " + path, errno);
        return false;
    }
    struct stat st {};
    // Whatever is not a regular file is refused, with EISDIR as the code for all such kinds.
    const int statCode = ::fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EISDIR);
    if (statCode != 0) {
        ::close(fd);
        SetError(error, "cannot read " + path, statCode);
        return false;
    }
    // The size is only a hint for the first allocation; the loop below trusts only what it reads.
    const auto hint = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0);
    out.reserve(hint < limit ? hint : limit);
    char buffer[65536];
    while (true) {
        const std::size_t room = limit - out.size();
        // Asks for one byte beyond the room left, to tell a file that just fits from a longer one.
        // With a limit of 10, a 10-byte file gives 10 of the 11 bytes wanted and ends normally; an
        // 11-byte file gives 11, of which 10 are kept and `tooLarge` is set.
        const std::size_t want = room < sizeof buffer ? room + 1 : sizeof buffer;
        std::size_t got = 0;
        if (!ReadFull(fd, buffer, want, got)) {
            const int code = errno;
            ::close(fd);
            SetError(error, "cannot read " + path, code);
            return false;
        }
        if (got > room) {
            out.append(buffer, room);
            if (tooLarge) *tooLarge = true;
            break;
        }
        out.append(buffer, got);
        if (got < want) break;  // the file has ended
    }
    ::close(fd);
    return true;
}

}  // namespace orv
