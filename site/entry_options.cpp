/*
 * Turns an entry's options file into an EntryOptions value and back. Parsing starts from the
 * defaults, cuts the text into lines and hands each key and value to Apply; a line that Apply does
 * not take is stored in otherLines. Formatting writes the known keys in a fixed order and then
 * those stored lines, so they survive a load and save but end up below the keys. Loading and
 * saving wrap these two steps with the file access.
 */
#include "entry_options.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <sys/stat.h>

#include "atomic_file.h"

namespace orv {

namespace {

constexpr std::size_t kMaxOptionsFile = 64 * 1024;

// Takes spaces and tabs off both ends, and carriage returns off the end only. The result is a view
// into the caller's text and lives no longer than it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Leaves `out` alone when the word is not one of these eight, so the option keeps its default or
// the value of an earlier line. The match is exact: "Yes" is not accepted.
bool ParseBool(std::string_view v, bool& out) {
    if (v == "yes" || v == "1" || v == "true" || v == "on") {
        out = true;
        return true;
    }
    if (v == "no" || v == "0" || v == "false" || v == "off") {
        out = false;
        return true;
    }
    return false;
}

// Accepts a number only when it fills the whole text: "12x" stops before the end and fails, and so
// does a value too large for 64 bits. `out` may already have changed on failure, so callers must
// test the result first.
bool ParseInt(std::string_view v, std::int64_t& out) {
    if (v.empty()) return false;
    const char* end = v.data() + v.size();
    const auto [ptr, ec] = std::from_chars(v.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// 32 pairs of two digits and 31 colons make 95 characters, with a colon at every index where i % 3
// is 2 (2, 5, 8 and so on). Lower-case digits are refused.
bool IsFingerprint(std::string_view v) {
    if (v.size() != 32 * 3 - 1) return false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (i % 3 == 2) {
            if (c != ':') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

// Applies one known key; false for a key this version does not know.
bool Apply(std::string_view key, std::string_view value, EntryOptions& o) {
    std::int64_t n = 0;
    if (key == "tls") {
        // An unknown word changes nothing but the key still counts as known. The line is therefore
        // not kept in otherLines, and the next save writes the mode in force in its place.
        if (value == "plain") o.tls = TlsMode::Plain;
        else if (value == "offered") o.tls = TlsMode::WhenOffered;
        else if (value == "required") o.tls = TlsMode::Required;
        return true;
    }
    if (key == "tls_pin") {
        if (IsFingerprint(value)) o.tlsPin = std::string(value);
        return true;
    }
    // The comma drops ParseBool's result on purpose: the return value says that the key is known,
    // not that its value was good.
    if (key == "tls_seen") return ParseBool(value, o.tlsSeen), true;
    if (key == "safe_replace") return ParseBool(value, o.safeReplace), true;
    if (key == "conflict_check") return ParseBool(value, o.conflictCheck), true;
    if (key == "send_on_date_change") return ParseBool(value, o.sendOnDateChange), true;
    if (key == "content_hash") return ParseBool(value, o.contentHash), true;
    if (key == "connections") {
        // A number outside the range is ignored, not moved to the nearest limit: "connections =
        // 20" leaves the default of 4.
        if (ParseInt(value, n) && n >= kMinConnections && n <= kMaxConnections) o.connections = static_cast<int>(n);
        return true;
    }
    if (key == "clock_offset") {
        // Within a day either way: anything else is not a clock offset.
        if (ParseInt(value, n) && n >= -86400 && n <= 86400) {
            o.clockOffsetKnown = true;
            o.clockOffsetSeconds = n;
        }
        return true;
    }
    return false;
}

}  // namespace

std::string_view TlsModeName(TlsMode mode) {
    switch (mode) {
        case TlsMode::Plain: return "plain";
        case TlsMode::Required: return "required";
        case TlsMode::WhenOffered: break;
    }
    // WhenOffered and a value outside the enumeration both end here, which matches the default of
    // EntryOptions.
    return "offered";
}

// When a key is repeated, the last value that parses wins. Blank lines are dropped and do not come
// back on a save.
EntryOptions ParseEntryOptions(std::string_view text) {
    EntryOptions o;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // Every carriage return at the end goes: a kept line that ended in one would lose it at the
        // next read, and the file would change on every save.
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty()) continue;
        const std::size_t eq = trimmed.find('=');
        // The test for '#' comes before Apply, so "# tls = plain" is kept as a comment and sets
        // nothing. A line without '=' is kept too.
        const bool known = trimmed.front() != '#' && eq != std::string_view::npos &&
                           Apply(Trim(trimmed.substr(0, eq)), Trim(trimmed.substr(eq + 1)), o);
        // The line is stored with its leading blanks, not the trimmed view, so that it is written
        // back as it was.
        if (!known) o.otherLines.emplace_back(line);
    }
    return o;
}

std::string FormatEntryOptions(const EntryOptions& o) {
    std::string out;
    auto put = [&](const char* key, std::string_view value) {
        out += key;
        out += " = ";
        out += value;
        out += '\n';
    };
    put("tls", TlsModeName(o.tls));
    if (!o.tlsPin.empty()) put("tls_pin", o.tlsPin);
    put("tls_seen", YesNo(o.tlsSeen));
    put("safe_replace", YesNo(o.safeReplace));
    put("conflict_check", YesNo(o.conflictCheck));
    put("send_on_date_change", YesNo(o.sendOnDateChange));
    put("content_hash", YesNo(o.contentHash));
    put("connections", std::to_string(o.connections));
    // An unknown offset is left out instead of written as 0, because reading "clock_offset = 0"
    // would mark it as measured.
    if (o.clockOffsetKnown) put("clock_offset", std::to_string(o.clockOffsetSeconds));
    for (const std::string& line : o.otherLines) {
        out += line;
        out += '\n';
    }
    return out;
}

std::string OptionsFilePath(const std::string& entryFolder) {
    return entryFolder + "/options";
}

bool LoadEntryOptions(const std::string& path, EntryOptions& out, std::string* error) {
    // Reset first, so that a failed read leaves the defaults and not the options of an entry
    // loaded earlier.
    out = EntryOptions();
    struct stat st {};
    // Only ENOENT counts as a missing file. Another stat error goes on to the read, which decides
    // the result.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
    std::string text;
    if (!ReadFilePrefix(path, kMaxOptionsFile, text, nullptr, error)) return false;
    out = ParseEntryOptions(text);
    return true;
}

bool SaveEntryOptions(const std::string& path, const EntryOptions& options, std::string* error) {
    const std::string bytes = FormatEntryOptions(options);
    // Saved with every save of the entry and seldom changed: the same bytes need no new copy,
    // nor the two flushes of the disk an atomic write costs.
    std::string now;
    bool tooLarge = false;
    // The read is limited to the length of the new text, so a longer file that begins with the
    // same bytes would compare equal; tooLarge rules that out. A failed read is not reported here
    // and simply leads to the write.
    if (ReadFilePrefix(path, bytes.size(), now, &tooLarge) && !tooLarge && now == bytes) return true;
    return WriteFileAtomically(path, bytes, error);
}

}  // namespace orv
