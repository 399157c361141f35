#include "entries_page.h"

#include <cctype>

#include "atomic_file.h"

namespace orv {

namespace {

constexpr unsigned char kSectionSign = 0xA7;
constexpr unsigned char kUtf8SignLead = 0xC2;

unsigned char At(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

bool IsContinuation(std::string_view text, std::size_t i) {
    return i < text.size() && (At(text, i) & 0xC0) == 0x80;
}

// Length of the UTF-8 sequence starting at `i` when it is one, else 0.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const unsigned char b = At(text, i);
    std::size_t n = 0;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) n = 3;
    else if (b >= 0xF0 && b <= 0xF4) n = 4;
    else return 0;
    for (std::size_t k = 1; k < n; ++k)
        if (!IsContinuation(text, i + k)) return 0;
    return n;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8Length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// One character at `i`: a whole UTF-8 sequence in a UTF-8 item, a byte in an 8-bit one.
std::size_t CharLength(std::string_view text, std::size_t i, bool utf8) {
    const std::size_t n = utf8 ? Utf8Length(text, i) : 1;
    return n == 0 ? 1 : n;
}

// Length of the section sign at `i`, 0 when there is none. In UTF-8 the byte 0xA7 alone is the
// tail of another character ("ç" is C3 A7), never a marker.
std::size_t SignAt(std::string_view text, std::size_t i, bool utf8) {
    if (!utf8) return At(text, i) == kSectionSign ? 1 : 0;
    return At(text, i) == kUtf8SignLead && i + 1 < text.size() && At(text, i + 1) == kSectionSign ? 2 : 0;
}

void AppendEscaped(std::string& out, std::string_view value) {
    for (const char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
}

// A path as the path of a file: URL, every byte but the unreserved ones and '/' as %XX.
std::string FileUrl(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

// Where a local-emulation entry's site lies: below the folder its letter stands for, or, for a
// letter no folder stands for, the letter form the entry was written with.
std::string LocalSiteLink(const ConnectionEntry& entry, const DriveMap& drives) {
    std::string folder;
    if (!FolderOfDrive(drives, entry.serverUrl[0], folder))
        return "file://" + entry.serverUrl + ":/" + entry.subAccountFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::string_view sub = entry.subAccountFolder;
    while (!sub.empty() && sub.front() == '/') sub.remove_prefix(1);
    if (!sub.empty()) {
        if (folder.back() != '/') folder += '/';
        folder.append(sub);
    }
    return FileUrl(folder);
}

std::string ValueOf(char code, const ConnectionEntry& entry, const DriveMap& drives) {
    const bool local = entry.serverUrl.size() == 1;
    switch (std::toupper(static_cast<unsigned char>(code))) {
        case 'F': return local ? "*** " + entry.serverUrl + ":/" + entry.subAccountFolder : entry.serverUrl;
        case 'I': return entry.localFolder;
        case 'L': return entry.login;
        case 'W': return local ? LocalSiteLink(entry, drives) : "http://" + entry.webAddress;
        default: return {};
    }
}

std::string ExpandItemAs(std::string_view item, bool utf8, const ConnectionEntry& entry,
                         const DriveMap& drives) {
    std::string out;
    out.reserve(item.size());
    std::size_t i = 0;
    while (i < item.size()) {
        const std::size_t sign = SignAt(item, i, utf8);
        if (sign == 0) {
            out += item[i++];
            continue;
        }
        // A marker cut short by the end of the item goes, with whatever follows it.
        const std::size_t code = i + sign;
        if (code >= item.size()) break;
        const std::size_t codeLength = CharLength(item, code, utf8);
        const std::size_t last = code + codeLength;
        if (last >= item.size()) break;
        if (codeLength == 1) AppendEscaped(out, ValueOf(item[code], entry, drives));
        i = last + CharLength(item, last, utf8);
    }
    return out;
}

}  // namespace

std::string EntriesTemplatePath(const std::string& root, const std::string& languageCode) {
    return root + "/0 0systeme/" + languageCode + "/modele.htmlmm";
}

std::string EntriesPagePath(const std::string& root) {
    return root + "/0 0systeme/entrees.html";
}

EntriesTemplate ParseEntriesTemplate(std::string_view bytes) {
    EntriesTemplate page;
    std::string* sections[] = {&page.head, &page.item, &page.tail};
    std::size_t section = 0;
    while (!bytes.empty() && section < 3) {
        const std::size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
        line = line.substr(0, line.find('\r'));
        if (line == "#") {
            ++section;
        } else {
            sections[section]->append(line);
        }
    }
    return page;
}

bool ReadEntriesTemplate(const std::string& path, EntriesTemplate& out, std::string* error) {
    std::string bytes;
    bool tooLarge = false;
    if (!ReadFilePrefix(path, kMaxTemplateSize, bytes, &tooLarge, error)) return false;
    if (tooLarge) {
        if (error) *error = path + " is larger than " + std::to_string(kMaxTemplateSize) + " bytes";
        return false;
    }
    out = ParseEntriesTemplate(bytes);
    return true;
}

// A template that is valid UTF-8 is read as UTF-8 (the program's own character set); any other
// is an 8-bit one, where every byte is a character.
std::string ExpandItem(std::string_view item, const ConnectionEntry& entry, const DriveMap& drives) {
    return ExpandItemAs(item, IsUtf8(item), entry, drives);
}

std::string BuildEntriesPage(const EntriesTemplate& page, const std::vector<ConnectionEntry>& entries,
                             const DriveMap& drives) {
    const bool utf8 = IsUtf8(page.item);
    std::string out = page.head;
    for (const ConnectionEntry& entry : entries) {
        out += ExpandItemAs(page.item, utf8, entry, drives);
        out += '\n';
    }
    out += page.tail;
    out += '\n';
    return out;
}

EntriesPageResult WriteEntriesPage(const std::string& root, const std::string& languageCode,
                                   const std::vector<ConnectionEntry>& entries, const DriveMap& drives,
                                   std::string* error) {
    EntriesTemplate page;
    if (!ReadEntriesTemplate(EntriesTemplatePath(root, languageCode), page, error))
        return EntriesPageResult::TemplateMissing;
    if (!WriteFileAtomically(EntriesPagePath(root), BuildEntriesPage(page, entries, drives), error))
        return EntriesPageResult::NotWritten;
    return EntriesPageResult::Written;
}

}  // namespace orv
