#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace orv {

namespace {

void SetError(std::string* error, const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Opens a fresh temporary file beside `path`; O_EXCL makes a name clash with another writer
// (another thread or process saving the same file) retry with the next name.
int OpenTemporary(const std::string& path, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Makes the rename itself durable; a folder that cannot be synced is no failure of the write.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string* error) {
    std::string tempPath;
    const int fd = OpenTemporary(path, tempPath);
    if (fd < 0) {
        SetError(error, "cannot create a temporary file beside " + path, errno);
        return false;
    }
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        (void)::fchmod(fd, old.st_mode & 07777);
    }
    bool ok = WriteAll(fd, contents);
    int code = errno;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        code = errno;
    }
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
        SetError(error, "cannot write " + path, code);
        return false;
    }
    SyncFolder(FolderOf(path));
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
        const std::size_t want = room < sizeof buffer ? room + 1 : sizeof buffer;
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            SetError(error, "cannot read " + path, code);
            return false;
        }
        if (n == 0) break;
        const auto got = static_cast<std::size_t>(n);
        if (got > room) {
            out.append(buffer, room);
            if (tooLarge) *tooLarge = true;
            break;
        }
        out.append(buffer, got);
    }
    ::close(fd);
    return true;
}

}  // namespace orv
