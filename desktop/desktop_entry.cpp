/*
 * Builds the texts of desktop entries, directory entries and menu files in memory, without
 * touching the disk. Values in the entries go through EscapeValue, while the names in a menu file
 * go through AppendXml. A path in an Exec key passes two layers: QuoteExecArgument quotes it
 * first, then ItemEntry escapes the finished command as a string.
 */
#include "desktop_entry.h"

#include <cstdint>

namespace orv::xdg {

namespace {

void AppendXml(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // A menu name is one level of the menu path.
            case '/': out += '-'; break;
            // The cast keeps bytes from 0x80 up, as in UTF-8 letters, from comparing as negative
            // and turning into blanks where char is signed.
            default:
                // XML 1.0 cannot hold most control characters, even as references.
                out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
}

// Multiplication wraps modulo 2^32. The hash ends up in file names, so a change here would leave
// existing files unfound under their new names.
std::uint32_t Fnv1a(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

}  // namespace

std::string EscapeValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            // Readers of key files drop blanks after the '=', so only a first blank needs
            // escaping: " a b" becomes "\sa b".
            case ' ': out += i == 0 ? "\\s" : " "; break;
            default: out += c;
        }
    }
    return out;
}

// For example, 5% $x becomes "5%% \$x" with its quotes. On false, out holds a partial result.
bool QuoteExecArgument(std::string_view argument, std::string& out) {
    out = "\"";
    for (const char c : argument) {
        if (c == '\n' || c == '\r' || c == '\0') return false;
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c == '%' ? "%%" : std::string(1, c);
    }
    out += '"';
    return true;
}

// "Web entries" gives "web-entries-" and eight hex digits. Leading separators are dropped, so a
// name without ASCII letters or digits is its hash alone.
std::string NameId(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (const char c : name) {
        if (id.size() >= 32) break;
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) id += c;
        else if (c >= 'A' && c <= 'Z') id += static_cast<char>(c - 'A' + 'a');
        else if (!id.empty() && id.back() != '-') id += '-';
    }
    if (!id.empty() && id.back() != '-') id += '-';
    const std::uint32_t h = Fnv1a(name);
    for (int shift = 28; shift >= 0; shift -= 4) id += kHex[(h >> shift) & 0xF];
    return id;
}

std::string ItemEntry(std::string_view title, std::string_view exec, std::string_view icon,
                      std::string_view group) {
    std::string out = "[Desktop Entry]\nType=Application\nVersion=1.4\n";
    out += "Name=" + EscapeValue(title) + "\n";
    // The Exec value is a string too: its own backslashes are doubled once more.
    out += "Exec=" + EscapeValue(exec) + "\n";
    if (!icon.empty()) out += "Icon=" + EscapeValue(icon) + "\n";
    out += "Terminal=false\n";
    // ProgramManager::ItemsOf searches for exactly this line, with a newline before and after it,
    // so both places must change together.
    out += std::string(kGroupKey) + "=" + EscapeValue(group) + "\n";
    return out;
}

std::string DirectoryEntry(std::string_view group) {
    return "[Desktop Entry]\nType=Directory\nVersion=1.4\nName=" + EscapeValue(group) + "\nIcon=folder\n";
}

std::string MenuFile(std::string_view group, std::string_view directoryFile,
                     const std::vector<std::string>& items) {
    std::string out =
        "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
        "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>";
    AppendXml(out, group);
    out += "</Name>\n    <Directory>";
    AppendXml(out, directoryFile);
    out += "</Directory>\n    <Include>\n";
    for (const std::string& item : items) {
        out += "      <Filename>";
        AppendXml(out, item);
        out += "</Filename>\n";
    }
    out += "    </Include>\n  </Menu>\n</Menu>\n";
    return out;
}

}  // namespace orv::xdg
