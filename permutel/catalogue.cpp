#include "catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "atomic_file.h"
#include "posix_io.h"

namespace orv {
namespace {

constexpr std::size_t kReadBlock = 65536;

bool Fail(PageFailure& failure, const std::string& path, PageFailure::Kind kind, int code) {
    failure.path = path;
    failure.kind = kind;
    failure.error = code;
    return false;
}

constexpr int kMaxLinkHops = 40;  // as the kernel allows when it resolves a path

// The folder part of `path`, up to and including its last '/'; empty when it has none.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Replaces `path` by the file its chain of symbolic links ends at (itself when it is no link,
// or does not exist). A relative link is taken from the link's own folder, and ".." is left to
// the kernel, which resolves it after any linked folder as it would when opening the link.
bool FollowLinks(std::string& path) {
    std::string target;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;  // absent: created there
        if (!S_ISLNK(st.st_mode)) return true;
        target.resize(std::max<std::size_t>(static_cast<std::size_t>(st.st_size), 255) + 1);
        for (;;) {
            const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
            if (n < 0) return false;
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        path = target.starts_with('/') ? target : FolderOf(path).append(target);
    }
    errno = ELOOP;
    return false;
}

// The owner's write bit is the page's write protection: the superuser, whom no permission
// check refuses, must heed it too.
bool IsWriteProtected(const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0;
}

// The new contents of one output page, renamed over it by Commit(); discarded otherwise.
class PageOutput {
public:
    explicit PageOutput(const std::string& path) : m_path(path) {}
    ~PageOutput() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_tempPath.empty()) ::unlink(m_tempPath.c_str());
    }
    PageOutput(const PageOutput&) = delete;
    PageOutput& operator=(const PageOutput&) = delete;

    // False with errno set, or with `writeProtected` set.
    bool Open(bool& writeProtected) {
        writeProtected = false;
        if (!FollowLinks(m_path)) return false;
        struct stat old {};
        const bool exists = ::stat(m_path.c_str(), &old) == 0;
        if (!exists && errno != ENOENT) return false;
        if (exists && IsWriteProtected(old)) {
            writeProtected = true;
            return false;
        }
        // The page itself must be writable: the folder's permissions alone would let the rename
        // replace it.
        if (exists && ::faccessat(AT_FDCWD, m_path.c_str(), W_OK, AT_EACCESS) != 0) return false;
        m_fd = CreateTemporaryBeside(m_path, m_tempPath, TempWriter::Permutel);
        if (m_fd < 0) {
            m_tempPath.clear();  // a name that could not be taken: not ours to remove
            return false;
        }
        // A replaced page keeps its owner, group and permission bits as far as this process may
        // give them (the owner before the bits: a change of owner clears set-id bits); a new one
        // gets 0666 less the umask.
        if (exists && S_ISREG(old.st_mode)) {
            (void)::fchown(m_fd, old.st_uid, old.st_gid);
            (void)::fchmod(m_fd, old.st_mode & 07777);
        }
        return true;
    }

    bool Write(std::string_view bytes) { return WriteAll(m_fd, bytes); }

    bool Commit() {
        const int fd = m_fd;
        m_fd = -1;
        const bool committed = CommitTemporary(fd, m_tempPath, m_path);
        m_tempPath.clear();  // renamed over the page, or removed by the failed commit
        return committed;
    }

private:
    std::string m_path;
    std::string m_tempPath;
    int m_fd = -1;
};

class InputFile {
public:
    explicit InputFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~InputFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Fills `buffer` unless the page ends (`got` is smaller then); false with errno set.
    bool Read(std::string& buffer, std::size_t& got) { return ReadFull(m_fd, buffer.data(), buffer.size(), got); }
    bool Rewind() { return ::lseek(m_fd, 0, SEEK_SET) == 0; }

private:
    int m_fd;
};

}  // namespace

std::string KeysFolder(std::string_view keysPath) {
    const std::size_t slash = keysPath.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(keysPath.substr(0, slash + 1));
}

bool AccentsForPageName(std::string_view outputName) {
    return outputName.ends_with(".html") || outputName.ends_with(".htm");
}

PageConverter::PageConverter(KeyTable& table, bool accents, TextEncoding encoding)
    : m_table(table),
      m_options{.accents = accents, .dialect = KeyDialect::Permutel, .endOfInput = true, .encoding = encoding} {
    m_line.reserve(kLineBytes);
}

void PageConverter::Feed(std::string_view raw, std::string& out) {
    for (std::size_t i = 0; i < raw.size();) {
        const char c = raw[i];
        if (c == '\n' || c == '\r') {
            ++i;
            if (c == '\n' && m_afterCr) {
                m_afterCr = false;
                continue;
            }
            if (!m_afterSplit) EndLine(out);
            m_afterSplit = false;
            m_afterCr = c == '\r';
            continue;
        }
        m_afterCr = false;
        m_afterSplit = false;
        // Take the run of ordinary bytes up to the next line end or the piece limit at once.
        std::size_t end = i;
        const std::size_t room = kLineBytes - m_line.size();
        const std::size_t stop = raw.size() - i > room ? i + room : raw.size();
        while (end < stop && raw[end] != '\n' && raw[end] != '\r') ++end;
        m_line.append(raw.substr(i, end - i));
        i = end;
        if (m_line.size() == kLineBytes) SplitLine(out);
    }
}

void PageConverter::Finish(std::string& out) {
    if (!m_line.empty()) EndLine(out);
    m_afterCr = false;
    m_afterSplit = false;
}

void PageConverter::SplitLine(std::string& out) {
    const std::size_t whole =
        m_options.encoding == TextEncoding::Utf8 ? Utf8CompletePrefix(m_line) : m_line.size();
    if (whole == 0 || whole == m_line.size()) {
        EndLine(out);
        m_afterSplit = true;
        return;
    }
    // The character cut at the limit starts the next piece; that piece has begun, so a line
    // end next ends it.
    const std::string rest = m_line.substr(whole);
    m_line.resize(whole);
    EndLine(out);
    m_line = rest;
}

void PageConverter::EndLine(std::string& out) {
    // The page is written as text: a line feed that a quoted-line reference put inside the line
    // ends a line of the page too, and gets the same CR LF as the others.
    m_converted.clear();
    (void)m_table.Convert(m_line, m_converted, m_options);
    for (std::size_t from = 0;;) {
        const std::size_t lf = m_converted.find('\n', from);
        if (lf == std::string::npos) {
            out.append(m_converted, from);
            break;
        }
        out.append(m_converted, from, lf - from).append("\r\n");
        from = lf + 1;
    }
    out.append("\r\n");
    m_line.clear();
}

std::string ConvertPageBytes(KeyTable& table, std::string_view page, bool accents) {
    PageConverter converter(table, accents, EncodingSniffer::OfBytes(page));
    std::string out;
    converter.Feed(page, out);
    converter.Finish(out);
    return out;
}

bool ConvertPageFile(KeyTable& table, const std::string& inputPath, const std::string& outputPath,
                     bool accents, PageFailure& failure) {
    InputFile input(inputPath);
    if (!input.IsOpen()) return Fail(failure, inputPath, PageFailure::Kind::Read, errno);
    PageOutput output(outputPath);
    bool writeProtected = false;
    if (!output.Open(writeProtected)) {
        if (writeProtected) return Fail(failure, outputPath, PageFailure::Kind::WriteProtected, 0);
        return Fail(failure, outputPath, PageFailure::Kind::Write, errno);
    }
    std::string block(kReadBlock, '\0');
    // The encoding is known before the first line is converted: the page is read up to where
    // it shows, then from its start.
    EncodingSniffer sniff;
    for (bool ended = false; !ended && !sniff.Decided();) {
        std::size_t got = 0;
        if (!input.Read(block, got)) return Fail(failure, inputPath, PageFailure::Kind::Read, errno);
        ended = got < block.size();
        sniff.Feed(std::string_view(block.data(), got));
    }
    if (!input.Rewind()) return Fail(failure, inputPath, PageFailure::Kind::Read, errno);
    PageConverter converter(table, accents, sniff.Result());
    std::string converted;
    for (bool ended = false; !ended;) {
        std::size_t got = 0;
        if (!input.Read(block, got)) return Fail(failure, inputPath, PageFailure::Kind::Read, errno);
        ended = got < block.size();
        converted.clear();
        converter.Feed(std::string_view(block.data(), got), converted);
        if (ended) converter.Finish(converted);
        if (!output.Write(converted)) return Fail(failure, outputPath, PageFailure::Kind::Write, errno);
    }
    if (!output.Commit()) return Fail(failure, outputPath, PageFailure::Kind::Write, errno);
    return true;
}

CatalogueRun ProcessCatalogue(KeyTable& table, std::string_view keysPath) {
    CatalogueRun run;
    const std::string folder = KeysFolder(keysPath);
    for (const SourcePair& pair : table.Pairs()) {
        PageFailure failure;
        failure.pair = pair;
        const std::string input = folder + pair.first;
        const std::string output = folder + pair.second;
        if (ConvertPageFile(table, input, output, AccentsForPageName(pair.second), failure)) {
            ++run.pagesWritten;
        } else {
            run.failures.push_back(std::move(failure));
        }
    }
    return run;
}

}  // namespace orv
