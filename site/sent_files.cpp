// The record file: a header line, one line per file, and an end line that holds the number of
// records and the digest of everything before it, so that a file cut short or altered on the
// disk is seen as such and taken for none (a wrong record could keep a changed file from being
// sent; no record only costs a transfer).
//
//     orvesta sent 1
//     <date> TAB <t|b> TAB <size> TAB <digest hex, or -> TAB <path> LF
//     end TAB <count> TAB <digest hex> LF
//
// The server's time of a copy, when known, is a line of the same form after its record's:
//     <listed time> TAB b TAB <resolution> TAB - TAB //<date>/<size>/<path> LF
// A reader that does not know it takes it for the record of a path no node has (and drops it at
// its next save); this reader takes it only while the record of <path> still has that date and
// size, so a record written again without it loses the time.

#include "sent_files.h"

#include <cerrno>
#include <charconv>
#include <limits>
#include <vector>

#include <sys/stat.h>

#include "atomic_file.h"

namespace orv {

namespace {

constexpr std::string_view kHeader = "orvesta sent 1\n";
constexpr std::string_view kEnd = "end\t";
constexpr std::string_view kFarDatePrefix = "//";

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

// The lines of one record; returns how many.
std::size_t AppendRecord(std::string& out, const std::string& path, const SentRecord& record) {
    out += std::to_string(record.date);
    out += record.text ? "\tt\t" : "\tb\t";
    out += std::to_string(record.size);
    out += '\t';
    out += record.hashed ? DigestHex(record.digest) : std::string("-");
    out += '\t';
    out += path;
    out += '\n';
    // The time goes in the date field, which every reader takes as a SiteTime: one beyond it
    // would make the whole file unreadable, so it is left out (the copy is then checked by size).
    const std::int64_t farAt = record.farDate.at;
    if (!record.farDate.Known() || farAt < std::numeric_limits<SiteTime>::min() ||
        farAt > std::numeric_limits<SiteTime>::max())
        return 1;
    out += std::to_string(record.farDate.at);
    out += "\tb\t";
    out += std::to_string(record.farDate.resolution);
    out += "\t-\t";
    out += kFarDatePrefix;
    out += std::to_string(record.date);
    out += '/';
    out += std::to_string(record.size);
    out += '/';
    out += path;
    out += '\n';
    return 2;
}

// A far date line, read as a record: its path names the record it belongs to.
struct FarDateLine {
    std::string path;
    SiteTime date = 0;
    std::int64_t size = 0;
    ListedTime time;
};

bool ParseFarDateLine(const std::string& fieldPath, const SentRecord& fields, FarDateLine& out) {
    std::string_view rest(fieldPath);
    rest.remove_prefix(kFarDatePrefix.size());
    const std::size_t dateEnd = rest.find('/');
    if (dateEnd == std::string_view::npos || !ParseNumber(rest.substr(0, dateEnd), out.date)) return false;
    rest.remove_prefix(dateEnd + 1);
    const std::size_t sizeEnd = rest.find('/');
    if (sizeEnd == std::string_view::npos || !ParseNumber(rest.substr(0, sizeEnd), out.size)) return false;
    rest.remove_prefix(sizeEnd + 1);
    if (rest.empty() || fields.text || fields.hashed || fields.size <= 0) return false;
    if (fields.size > std::numeric_limits<std::int32_t>::max()) return false;
    out.path.assign(rest);
    out.time.at = fields.date;
    out.time.resolution = static_cast<std::int32_t>(fields.size);
    return true;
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
    if (path.empty() || path.front() == '/' || path.find('\n') != std::string::npos) return;
    const std::lock_guard lock(m_mutex);
    m_records[path] = record;
    m_putAt[path] = ++m_puts;
    m_changed = true;
}

std::uint64_t SentFiles::PutCount() const {
    const std::lock_guard lock(m_mutex);
    return m_puts;
}

void SentFiles::DateIfPutBefore(const std::string& path, std::uint64_t mark, const ListedTime& time,
                                const std::function<bool(const SentRecord&)>& agrees) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_records.find(path);
    if (found == m_records.end() || found->second.farDate.Known() || !time.Known()) return;
    const auto putAt = m_putAt.find(path);
    if (putAt != m_putAt.end() && putAt->second > mark) return;
    if (!agrees(found->second)) return;
    found->second.farDate = time;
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
        count += AppendRecord(out, path, record);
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
    std::vector<FarDateLine> farDates;
    for (std::size_t at = kHeader.size(); at < lastStart;) {
        const std::size_t end = text.find('\n', at);
        SentRecord record;
        if (!ParseRecord(text.substr(at, end - at), path, record)) return fail();
        if (path.starts_with(kFarDatePrefix)) {
            // One this reader cannot take only leaves its record without a time.
            FarDateLine line;
            if (ParseFarDateLine(path, record, line)) farDates.push_back(std::move(line));
        } else if (path.front() != '/') {
            records[path] = record;
        }
        ++lines;
        at = end + 1;
    }
    if (lines != count) return fail();
    for (const FarDateLine& line : farDates) {
        const auto found = records.find(line.path);
        if (found != records.end() && found->second.date == line.date && found->second.size == line.size)
            found->second.farDate = line.time;
    }
    const std::lock_guard lock(m_mutex);
    m_records = std::move(records);
    m_putAt.clear();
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
