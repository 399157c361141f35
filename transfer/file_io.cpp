/*
 * Wraps POSIX file calls so that failures come back as false plus a text built from errno. A File
 * owns one descriptor, and its open calls first close whatever it held. A replacement goes through
 * OpenTempBeside, WriteAll and CommitOver in that order; the byte counters kept on the way let
 * WriteAll start disk write-back early. The free functions act on paths and share only the error
 * helper.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "atomic_file.h"
#include "posix_io.h"

namespace orv::fileio {

namespace {

bool Failed(std::string* err, const std::string& what, const std::string& path) {
    // Read before the string work below, which may change errno. Returning false lets callers
    // write `call || Failed(...)`.
    const int code = errno;
    if (err) *err = what + " " + path + ": " + ErrorText(code);
    return false;
}

// Writes are handed to the disk in windows of this size: large enough to be written in long
// runs, small enough that the final flush waits for little.
constexpr std::int64_t kFlushWindow = 8 << 20;

}  // namespace

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        (void)Close();
        m_fd = other.m_fd;
        m_flushAhead = other.m_flushAhead;
        m_written = other.m_written;
        m_flushedUpTo = other.m_flushedUpTo;
        // The source gives up the descriptor, so its destructor closes nothing.
        other.m_fd = -1;
    }
    return *this;
}

bool File::OpenRead(const std::string& path, std::string* err) {
    (void)Close();
    do {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
    return m_fd >= 0 || Failed(err, "open", path);
}

bool File::OpenWrite(const std::string& path, bool append, std::string* err) {
    (void)Close();
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    do {
        m_fd = ::open(path.c_str(), flags, 0666);
    } while (m_fd < 0 && errno == EINTR);
    return m_fd >= 0 || Failed(err, "open", path);
}

bool File::OpenTempBeside(const std::string& target, std::string& tempPath, std::string* err) {
    (void)Close();
    m_fd = CreateReplacementBeside(target, tempPath);
    // Set after Close(), which clears the flag and zeroes the counters; a new file starts at
    // offset 0, so the byte count doubles as the file offset.
    m_flushAhead = true;
    return m_fd >= 0 || Failed(err, "create a temporary file for", target);
}

bool File::CommitOver(const std::string& tempPath, const std::string& target, std::string* err) {
    const int fd = m_fd;
    // Forgotten before CommitTemporary closes it, so the destructor cannot close the same number
    // again.
    m_fd = -1;
    m_flushAhead = false;
    m_written = m_flushedUpTo = 0;
    if (fd < 0) {
        errno = EBADF;
        return Failed(err, "write", target);
    }
    return CommitTemporary(fd, tempPath, target) || Failed(err, "write", target);
}

bool File::ReadFull(char* buffer, std::size_t max, std::size_t& got, std::string* err) {
    return orv::ReadFull(m_fd, buffer, max, got) || Failed(err, "read", "");
}

bool File::WriteAll(std::string_view bytes, std::string* err) {
    if (!orv::WriteAll(m_fd, bytes)) return Failed(err, "write", "");
    if (m_flushAhead) FlushAhead(bytes.size());
    return true;
}

void File::FlushAhead(std::size_t written) {
    m_written += static_cast<std::int64_t>(written);
    // With 3 MiB writes, the third brings the count to 9 MiB and starts bytes 0 to 9 MiB; the next
    // start comes at 18 MiB, for the 9 MiB since.
    if (m_written - m_flushedUpTo < kFlushWindow) return;
    // Starts the write-back without waiting for it; a failure shows in the final flush.
    (void)::sync_file_range(m_fd, m_flushedUpTo, m_written - m_flushedUpTo, SYNC_FILE_RANGE_WRITE);
    m_flushedUpTo = m_written;
}

bool File::Seek(std::int64_t offset, std::string* err) {
    if (offset < 0) {
        errno = EINVAL;
        return Failed(err, "seek", "");
    }
    return ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) >= 0 || Failed(err, "seek", "");
}

bool File::Close(std::string* err) {
    m_flushAhead = false;
    m_written = m_flushedUpTo = 0;
    // Closing a File that is not open succeeds, so the open calls and the destructor need no
    // check.
    if (m_fd < 0) return true;
    const int fd = m_fd;
    m_fd = -1;
    // close() is not retried on EINTR: the descriptor is released either way on Linux.
    return ::close(fd) == 0 || Failed(err, "close", "");
}

bool SetTimes(const std::string& path, SiteTime time, std::string* err) {
    struct timespec times[2];
    times[0].tv_sec = time;
    times[0].tv_nsec = 0;
    // Access and modification time both get the same whole second.
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 || Failed(err, "set the time of", path);
}

bool MakeFolder(const std::string& path, std::string* err) {
    return ::mkdir(path.c_str(), 0777) == 0 || Failed(err, "create", path);
}

bool RemoveFolder(const std::string& path, std::string* err) {
    return ::rmdir(path.c_str()) == 0 || Failed(err, "remove", path);
}

bool RemoveFile(const std::string& path, std::string* err) {
    return ::unlink(path.c_str()) == 0 || Failed(err, "delete", path);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as one; a path that cannot be examined does
    // not.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RenameNoReplace(const std::string& from, const std::string& to, std::string* err) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only these two codes mean the flag is unsupported; others, such as EEXIST, are the real
    // answer.
    if (errno != EINVAL && errno != ENOSYS) return Failed(err, "rename", from);
    // A file system without RENAME_NOREPLACE: check, then rename.
    struct stat st {};
    // lstat also finds a link whose target is missing, which rename would replace. Its success
    // sets no errno, hence the EEXIST by hand.
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return Failed(err, "rename", from);
    }
    return ::rename(from.c_str(), to.c_str()) == 0 || Failed(err, "rename", from);
}

}  // namespace orv::fileio
