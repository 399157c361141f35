#pragma once
// Plain POSIX file access for the transfer engine, over the shared file layer (posix_io.h,
// atomic_file.h): every call retries on EINTR, reports errno as text, and closes what it opened.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "node_flags.h"

namespace orv::fileio {

// One open file descriptor; closes itself.
class File {
public:
    File() = default;
    ~File() { (void)Close(); }
    File(File&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    [[nodiscard]] bool OpenRead(const std::string& path, std::string* err);
    // Created when missing; `append` keeps the contents and writes at the end, otherwise the
    // file is emptied.
    [[nodiscard]] bool OpenWrite(const std::string& path, bool append, std::string* err);
    // A new temporary file beside `target` under a short name of its own (CreateTemporaryBeside),
    // to be committed over it; it takes the mode of `target` when that exists, else 0666 less
    // the umask. `tempPath` receives its name. What is written to it starts on its way to the
    // disk as it comes, so the flush of CommitOver finds little left to do.
    [[nodiscard]] bool OpenTempBeside(const std::string& target, std::string& tempPath, std::string* err);
    // Ends a file of OpenTempBeside: flushed to the disk, closed and renamed over `target`. On
    // failure the temporary file is gone and `target` is as it was.
    [[nodiscard]] bool CommitOver(const std::string& tempPath, const std::string& target, std::string* err);

    // Fills `buffer` unless the file ends (`got` < `max` then).
    [[nodiscard]] bool ReadFull(char* buffer, std::size_t max, std::size_t& got, std::string* err);
    [[nodiscard]] bool WriteAll(std::string_view bytes, std::string* err);
    [[nodiscard]] bool Seek(std::int64_t offset, std::string* err);
    // False when the last writes could not be flushed.
    [[nodiscard]] bool Close(std::string* err = nullptr);
    bool IsOpen() const { return m_fd >= 0; }

private:
    void FlushAhead(std::size_t written);

    int m_fd = -1;
    bool m_flushAhead = false;
    std::int64_t m_written = 0;      // bytes written since the file was opened
    std::int64_t m_flushedUpTo = 0;  // the bytes before this offset are on their way to the disk
};

[[nodiscard]] bool SetTimes(const std::string& path, SiteTime time, std::string* err);
[[nodiscard]] bool MakeFolder(const std::string& path, std::string* err);
[[nodiscard]] bool RemoveFolder(const std::string& path, std::string* err);
[[nodiscard]] bool RemoveFile(const std::string& path, std::string* err);
[[nodiscard]] bool IsFolder(const std::string& path);
// Fails when `to` exists already, as a server's rename does.
[[nodiscard]] bool RenameNoReplace(const std::string& from, const std::string& to, std::string* err);

}  // namespace orv::fileio
