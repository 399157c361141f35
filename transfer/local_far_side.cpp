/*
 * Plays the server's part with a local folder. Connect must come first: it maps the drive letter
 * to the top folder, against which Resolve then turns each far path into a local one before the
 * file system is touched. One file at a time is open, for reading or for writing; the open calls
 * set the mode and reset the text conversion, and Read and Write refuse to work in the other mode.
 * Failures are returned as false, with a code and text in the caller's error record.
 */
#include "local_far_side.h"

#include <cerrno>
#include <vector>

#include "local_fs.h"
#include "posix_io.h"

namespace orv {

namespace {

// Returns false in every case, so that callers can write "call || FailIo(...)" and pass the
// outcome on in one expression. The record may be null, as when Abandon closes the file.
bool Fail(FarError* err, int code, std::string text) {
    if (err) {
        err->code = code;
        err->text = std::move(text);
    }
    return false;
}

// Shared by all failures except those of Connect; the text tells them apart.
constexpr int kOperationFailed = 738;

bool FailIo(FarError* err, const std::string& text) {
    return Fail(err, kOperationFailed, text);
}

FindRecord RecordOf(const localfs::DirEntry& entry) {
    FindRecord record;
    record.name = entry.name;
    record.attributes = entry.isDirectory ? std::uint32_t{FA_DIRECTORY} : std::uint32_t{0};
    record.size = static_cast<std::int64_t>(entry.size);
    record.modified = entry.lastWrite;
    return record;
}

}  // namespace

bool LocalFarSide::Connect(const FarLogin& login, FarError* err) {
    std::string folder;
    // The length is tested first, so an empty URL is refused before its first letter is read.
    if (login.serverUrl.size() != 1 || !FolderOfDrive(m_drives, login.serverUrl[0], folder) ||
        !fileio::IsFolder(folder)) {
        return Fail(err, kErrorUnmounted, {});
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Trailing slashes are gone by now, as Resolve puts its own '/' between folder and name:
    // "/srv/site//" is kept as "/srv/site". A lone "/" stays as it is.
    m_top = folder;
    m_current = folder;
    return true;
}

// With the top "/srv/s" and the current folder "/srv/s/a", "b/" gives "/srv/s/a/b", "/b" gives
// "/srv/s/b", "/" gives the top and an empty path the current folder. On failure `out` is left as
// it was.
bool LocalFarSide::Resolve(const std::string& path, std::string& out, FarError* err) const {
    if (path.empty()) {
        out = m_current;
        return true;
    }
    // A path from the top of the emulated disk, as "/site" names it on a server.
    std::string_view rest(path);
    const bool fromTop = rest.front() == '/';
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    const std::string& base = fromTop ? m_top : m_current;
    if (rest.empty()) {
        out = base;
        return true;
    }
    // The emulated disk has no parent: ".." never leads above its top.
    for (std::string_view walk = rest;;) {
        const std::size_t slash = walk.find('/');
        const std::string_view part = walk.substr(0, slash);
        // Empty parts are refused too, so "a//b" fails while "a/" passes. A NUL would end the name
        // early in the system calls, which would then act on another path than the one checked.
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) {
            return FailIo(err, "unusable path: " + path);
        }
        if (slash == std::string_view::npos) break;
        walk.remove_prefix(slash + 1);
        if (walk.empty()) break;  // a trailing '/' names the folder itself
    }
    out = base + "/" + std::string(rest);
    // One removal is enough, since a second '/' at the end has been refused as an empty part.
    if (out.back() == '/') out.pop_back();
    return true;
}

bool LocalFarSide::ChangeFolder(const std::string& path, FarError* err) {
    std::string target;
    if (!Resolve(path, target, err)) return false;
    if (path.empty()) return FailIo(err, "empty folder name");
    if (!fileio::IsFolder(target)) return FailIo(err, "no folder " + path);
    // Set last, so a failed change leaves the current folder as it was.
    m_current = target;
    return true;
}

bool LocalFarSide::CreateFolder(const std::string& path, FarError* err) {
    std::string target, text;
    if (!Resolve(path, target, err)) return false;
    if (path.empty()) return FailIo(err, "empty folder name");
    return fileio::MakeFolder(target, &text) || FailIo(err, text);
}

bool LocalFarSide::RemoveFolder(const std::string& path, FarError* err) {
    std::string target, text;
    if (!Resolve(path, target, err)) return false;
    // Resolve accepts an empty path as the current folder; without this test the call would go on
    // to remove that folder.
    if (path.empty()) return FailIo(err, "empty folder name");
    return fileio::RemoveFolder(target, &text) || FailIo(err, text);
}

bool LocalFarSide::DeleteFile(const std::string& path, FarError* err) {
    std::string target, text;
    if (!Resolve(path, target, err)) return false;
    if (path.empty()) return FailIo(err, "empty file name");
    return fileio::RemoveFile(target, &text) || FailIo(err, text);
}

bool LocalFarSide::Rename(const std::string& from, const std::string& to, FarError* err) {
    std::string source, target, text;
    // Each name is resolved by itself, so one may start from the top and the other from the
    // current folder.
    if (!Resolve(from, source, err) || !Resolve(to, target, err)) return false;
    if (from.empty() || to.empty()) return FailIo(err, "empty name");
    return fileio::RenameNoReplace(source, target, &text) || FailIo(err, text);
}

bool LocalFarSide::OpenRead(const std::string& path, bool text, std::int64_t offset, FarError* err) {
    std::string target, message;
    if (!Resolve(path, target, err)) return false;
    if (path.empty() || fileio::IsFolder(target)) return FailIo(err, "not a file: " + path);
    if (!m_file.OpenRead(target, &message)) return FailIo(err, message);
    m_text = text;
    m_writing = false;
    // Neither conversion state nor text read ahead from an earlier file may reach this one.
    m_decoder = AsciiDecoder();
    m_decoded.clear();
    m_rawEnded = false;
    if (offset == 0) return true;
    // Text is read through the line-end folding, so only a binary file can be positioned.
    if (text || !m_file.Seek(offset, &message)) {
        (void)m_file.Close();
        return FailIo(err, text ? "cannot position a text file" : message);
    }
    return true;
}

bool LocalFarSide::OpenWrite(const std::string& path, bool text, FarError* err) {
    std::string target, message;
    if (!Resolve(path, target, err)) return false;
    if (path.empty() || fileio::IsFolder(target)) return FailIo(err, "not a file: " + path);
    if (!m_file.OpenWrite(target, false, &message)) return FailIo(err, message);
    m_text = text;
    m_writing = true;
    // A fresh encoder for each file; it then lives across the Write calls, so a line end split
    // between two chunks meets the same encoder.
    m_encoder = AsciiEncoder();
    return true;
}

bool LocalFarSide::Read(char* buffer, std::size_t max, std::size_t& got, FarError* err) {
    std::string message;
    got = 0;
    if (!m_file.IsOpen() || m_writing) return FailIo(err, "no file open for reading");
    if (!m_text) return m_file.ReadFull(buffer, max, got, &message) || FailIo(err, message);
    // Text: CR LF folds into LF, so the raw bytes are read ahead until the chunk is full.
    m_raw.resize(kEmulationChunkBytes);
    // Folding shrinks the text, so one raw chunk may not fill the request, and what exceeds it
    // waits in m_decoded. A file of 100000 bytes with 2000 CR LF pairs folds to 98000: with `max`
    // 65536 the calls give 65536, then 32464, then 0, which marks the end.
    while (m_decoded.size() < max && !m_rawEnded) {
        std::size_t n = 0;
        if (!m_file.ReadFull(m_raw.data(), m_raw.size(), n, &message)) return FailIo(err, message);
        m_decoder.Convert(std::string_view(m_raw.data(), n), &m_decoded);
        // A short read is taken as the end of the file. Finish comes once, after the last bytes,
        // and lets the decoder deliver what it still holds.
        if (n < m_raw.size()) {
            m_rawEnded = true;
            m_decoder.Finish(&m_decoded);
        }
    }
    got = std::min(max, m_decoded.size());
    m_decoded.copy(buffer, got);
    m_decoded.erase(0, got);
    return true;
}

bool LocalFarSide::Write(std::string_view bytes, FarError* err) {
    std::string message;
    if (!m_file.IsOpen() || !m_writing) return FailIo(err, "no file open for writing");
    if (!m_text) return m_file.WriteAll(bytes, &message) || FailIo(err, message);
    std::string encoded;
    m_encoder.Convert(bytes, &encoded);
    return m_file.WriteAll(encoded, &message) || FailIo(err, message);
}

bool LocalFarSide::Close(FarError* err) {
    std::string message;
    m_decoded.clear();
    return m_file.Close(&message) || FailIo(err, message);
}

// An empty path lists the current folder, as Resolve's answer for it is not refused here.
bool LocalFarSide::List(const std::string& path, std::vector<FindRecord>& out, FarError* err) {
    std::string target;
    if (!Resolve(path, target, err)) return false;
    localfs::DirListing listing;
    int code = 0;
    if (!localfs::ListDirectory(target, listing, &code)) {
        // The counterparts of a server's 550: no such folder, not a folder, not allowed.
        if (err) err->missing = code == ENOENT || code == ENOTDIR || code == EACCES;
        // Sets code and text alone, so the `missing` flag set above survives.
        return FailIo(err, "list " + path + ": " + ErrorText(code));
    }
    // Cleared after the listing has succeeded; a failure leaves the caller's records untouched.
    out.clear();
    out.reserve(listing.entries.size());
    for (const localfs::DirEntry& entry : listing.entries) out.push_back(RecordOf(entry));
    return true;
}

bool LocalFarSide::LookUp(const std::string& path, FindRecord& out, bool& found, FarError* err) {
    std::string target;
    found = false;
    if (!Resolve(path, target, err)) return false;
    if (path.empty()) return FailIo(err, "empty path");
    localfs::DirEntry entry;
    // No entry is an answer, not a failure: the result is true with `found` false.
    if (!localfs::LookUp(target, entry)) return true;
    out = RecordOf(entry);
    found = true;
    return true;
}

bool LocalFarSide::SetFileTime(const std::string& path, SiteTime time, FarError* err) {
    std::string target, message;
    if (!Resolve(path, target, err)) return false;
    return fileio::SetTimes(target, time, &message) || FailIo(err, message);
}

}  // namespace orv
