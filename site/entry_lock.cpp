#include "entry_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace orv {

namespace {

std::string LockPathOf(const std::string& snapshotPath) {
    const std::size_t slash = snapshotPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : snapshotPath.substr(0, slash);
    return folder + "/" + kEntryLockName;
}

std::string ReadHolder(int fd) {
    char buf[64];
    ssize_t n;
    do n = ::pread(fd, buf, sizeof buf - 1, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return {};
    std::string_view text(buf, static_cast<std::size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    return std::string(text);
}

void WriteHolder(int fd) {
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0) return;
    // Only informative: a short write leaves a shorter text, never a wrong lock.
    (void)!::pwrite(fd, text.data(), text.size(), 0);
}

}  // namespace

LockResult EntryLock::Acquire(const std::string& snapshotPath, std::string* holder) {
    if (m_fd >= 0) return LockResult::Held;
    const std::string path = LockPathOf(snapshotPath);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return LockResult::Unavailable;
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool busy = errno == EWOULDBLOCK;
        if (busy && holder) *holder = ReadHolder(fd);
        ::close(fd);
        return busy ? LockResult::Busy : LockResult::Unavailable;
    }
    WriteHolder(fd);
    m_fd = fd;
    return LockResult::Held;
}

void EntryLock::Release() {
    if (m_fd < 0) return;
    // The holder's number goes before the lock does, so that a later holder of another kind
    // (flock(1) in a script) is never taken for this process. The file stays for the next one.
    (void)!::ftruncate(m_fd, 0);
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace orv
