/*
 * Reads numbered texts from a block of memory into a map and looks them up by number. Parse cuts
 * the block into lines, checks the number before the tab and stores the rest after Unescape.
 * Successive Parse calls add to the same map, and a number met again replaces the text held.
 */
#include "text_table.h"

#include <charconv>

namespace orv {

namespace {

std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the text has no partner and is copied as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            // An unknown escape keeps both characters: \q stays \q.
            default: out += '\\'; out += s[i]; break;
        }
    }
    return out;
}

}  // namespace

void TextTable::Parse(std::string_view data, std::vector<TextTableIssue>* issues) {
    int lineNo = 0;
    while (!data.empty()) {
        const auto end = data.find('\n');
        std::string_view line = data.substr(0, end);
        data = end == std::string_view::npos ? std::string_view{} : data.substr(end + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const auto tab = line.find('\t');
        int id = 0;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), id);
        // The number must end exactly at the tab, so "12x<TAB>text" is refused. The npos test
        // comes first because tab is no usable offset without one.
        if (tab == std::string_view::npos || ec != std::errc{} || ptr != line.data() + tab ||
            id < 0 || id > 0xFFFF) {
            if (issues) issues->push_back({lineNo, "unreadable line"});
            continue;
        }
        auto [it, inserted] = m_texts.insert_or_assign(id, Unescape(line.substr(tab + 1)));
        (void)it;
        if (!inserted && issues) issues->push_back({lineNo, "duplicate number " + std::to_string(id)});
    }
}

const std::string* TextTable::Find(int id) const {
    const auto it = m_texts.find(id);
    return it == m_texts.end() ? nullptr : &it->second;
}

}  // namespace orv
