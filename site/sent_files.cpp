// The record file: a header line, one line per file, and an end line that holds the number of
// records and the digest of everything before it, so that a file cut short or altered on the
// disk is seen as such and taken for none (a wrong record could keep a changed file from being
// sent; no record only costs a transfer).
//
//     orvesta sent 1
//     <date> TAB <t|b> TAB <size> TAB <digest hex, or -> TAB <path> LF
//     end TAB <count> TAB <digest hex> LF

#include "sent_files.h"

#include <cerrno>
#include <charconv>
#include <vector>

#include <sys/stat.h>

#include "atomic_file.h"

namespace orv {

namespace {

constexpr std::string_view kHeader = "orvesta sent 1\n";
constexpr std::string_view kEnd = "end\t";

template <typename Int>
bool ParseNumber(std::string_view text, Int& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Cuts `line` at the next tab; false when there is none.
bool NextField(std::string_view& line, std::string_view& field) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    field = line.substr(0, tab);
    line.remove_prefix(tab + 1);
    return true;
}

bool ParseRecord(std::string_view line, std::string& path, SentRecord& record) {
    std::string_view date, kind, size, digest;
    if (!NextField(line, date) || !NextField(line, kind) || !NextField(line, size) || !NextField(line, digest))
        return false;
    if (!ParseNumber(date, record.date) || !ParseNumber(size, record.size) || record.size < 0) return false;
    if (kind != "t" && kind != "b") return false;
    record.text = kind == "t";
    record.hashed = digest != "-";
    if (record.hashed && !ParseDigestHex(digest, record.digest)) return false;
    if (line.empty()) return false;
    path.assign(line);
    return true;
}

void AppendRecord(std::string& out, const std::string& path, const SentRecord& record) {
    out += std::to_string(record.date);
    out += record.text ? "\tt\t" : "\tb\t";
    out += std::to_string(record.size);
    out += '\t';
    out += record.hashed ? DigestHex(record.digest) : std::string("-");
    out += '\t';
    out += path;
    out += '\n';
}

bool DigestOf(std::string_view bytes, ContentDigest& out) {
    ContentHasher hasher;
    hasher.Add(bytes);
    return hasher.Finish(out);
}

}  // namespace

std::optional<SentRecord> SentFiles::Find(const std::string& path) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_records.find(path);
    if (found == m_records.end()) return std::nullopt;
    return found->second;
}

void SentFiles::Put(const std::string& path, const SentRecord& record) {
    if (path.empty() || path.find('\n') != std::string::npos) return;
    const std::lock_guard lock(m_mutex);
    m_records[path] = record;
    m_changed = true;
}

void SentFiles::Forget(const std::string& path) {
    const std::lock_guard lock(m_mutex);
    if (m_records.erase(path) != 0) m_changed = true;
}

void SentFiles::Rename(const std::string& from, const std::string& to) {
    const std::lock_guard lock(m_mutex);
    const std::string fromFolder = from + "/";
    const std::string toFolder = to + "/";
    std::vector<std::pair<std::string, SentRecord>> moved;
    for (auto it = m_records.begin(); it != m_records.end();) {
        const std::string& path = it->first;
        const bool below = path.compare(0, fromFolder.size(), fromFolder) == 0;
        if (path == from || below) {
            moved.emplace_back(below ? toFolder + path.substr(fromFolder.size()) : to, it->second);
            it = m_records.erase(it);
            m_changed = true;
        } else if (path == to || path.compare(0, toFolder.size(), toFolder) == 0) {
            it = m_records.erase(it);
            m_changed = true;
        } else {
            ++it;
        }
    }
    for (auto& [path, record] : moved) m_records[path] = record;
}

void SentFiles::KeepOnly(const std::function<bool(const std::string&)>& keep) {
    const std::lock_guard lock(m_mutex);
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (keep(it->first)) {
            ++it;
        } else {
            it = m_records.erase(it);
            m_changed = true;
        }
    }
}

std::size_t SentFiles::Size() const {
    const std::lock_guard lock(m_mutex);
    return m_records.size();
}

void SentFiles::Clear() {
    const std::lock_guard lock(m_mutex);
    m_changed = m_changed || !m_records.empty();
    m_records.clear();
}

bool SentFiles::Changed() const {
    const std::lock_guard lock(m_mutex);
    return m_changed;
}

std::string SentFiles::Encode(const std::unordered_set<std::string>* leaveOut) const {
    const std::lock_guard lock(m_mutex);
    return EncodeLocked(leaveOut);
}

std::string SentFiles::EncodeLocked(const std::unordered_set<std::string>* leaveOut) const {
    std::string out(kHeader);
    out.reserve(kHeader.size() + m_records.size() * 120);
    std::size_t count = 0;
    for (const auto& [path, record] : m_records) {
        if (leaveOut && leaveOut->count(path) != 0) continue;
        AppendRecord(out, path, record);
        ++count;
    }
    ContentDigest digest{};
    // Without a digest the end line cannot be checked: the file is then read as damaged.
    const std::string check = DigestOf(out, digest) ? DigestHex(digest) : std::string("-");
    out += kEnd;
    out += std::to_string(count);
    out += '\t';
    out += check;
    out += '\n';
    return out;
}

bool SentFiles::Decode(std::string_view text) {
    std::unordered_map<std::string, SentRecord> records;
    const auto fail = [&] {
        const std::lock_guard lock(m_mutex);
        m_records.clear();
        m_changed = false;
        return false;
    };
    if (!text.starts_with(kHeader) || !text.ends_with('\n')) return fail();
    // The end line is the last one.
    const std::size_t lastStart = text.rfind('\n', text.size() - 2) + 1;
    if (lastStart < kHeader.size()) return fail();
    std::string_view endLine = text.substr(lastStart, text.size() - 1 - lastStart);
    if (!endLine.starts_with(kEnd)) return fail();
    endLine.remove_prefix(kEnd.size());
    std::string_view countText;
    std::size_t count = 0;
    ContentDigest expected{};
    ContentDigest actual{};
    if (!NextField(endLine, countText) || !ParseNumber(countText, count) || !ParseDigestHex(endLine, expected))
        return fail();
    const std::string_view body = text.substr(0, lastStart);
    if (!DigestOf(body, actual) || actual != expected) return fail();

    std::size_t lines = 0;
    std::string path;
    for (std::size_t at = kHeader.size(); at < lastStart;) {
        const std::size_t end = text.find('\n', at);
        SentRecord record;
        if (!ParseRecord(text.substr(at, end - at), path, record)) return fail();
        records[path] = record;
        ++lines;
        at = end + 1;
    }
    if (lines != count) return fail();
    const std::lock_guard lock(m_mutex);
    m_records = std::move(records);
    m_changed = false;
    return true;
}

bool SentFiles::Load(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 && errno == ENOENT) {
        Decode({});
        return true;
    }
    std::string text;
    bool tooLarge = false;
    if (!ReadFilePrefix(file, kMaxSentFileSize, text, &tooLarge) || tooLarge) return Decode({});
    return Decode(text);
}

bool SentFiles::Save(const std::string& file, const std::unordered_set<std::string>* leaveOut,
                     std::string* error) {
    const std::lock_guard lock(m_mutex);
    if (!WriteFileAtomically(file, EncodeLocked(leaveOut), error)) return false;
    // A file written without some records differs from what is held: the next save writes it.
    m_changed = leaveOut != nullptr;
    return true;
}

std::string SentFilePath(const std::string& entryFolder) {
    return entryFolder + "/sent";
}

}  // namespace orv
