/*
 * Turns an entry's settings into extension lists and judges file names by them. SetFromEntry must
 * run first, since the tests read only the members it fills through SplitList. IgnoredByParameters
 * decides on a bare name; IgnoreTestForNode cuts that name out of a node's path and puts a changed
 * one back, while MarkText sets the text flag by itself.
 */
#include "site_rules.h"

#include <algorithm>

#include "connection_entry.h"
#include "tree.h"

namespace orv {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Line ends too: the connection manager edits the lists in several-line fields.
bool IsListSeparator(char c) {
    return c == '\0' || c == '\t' || c == ' ' || c == ',' || c == ';' || c == '\r' || c == '\n';
}

constexpr std::string_view kLnk = ".lnk";
constexpr std::string_view kNoext = ".noext";

// Kept local: the tree's EqualsNoCase lives with the merges.
bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

}  // namespace

bool HasLnkSuffix(std::string_view name) {
    return name.size() >= kLnk.size() && SameNoCase(name.substr(name.size() - kLnk.size()), kLnk);
}

bool ExtensionList::Contains(std::string_view ext) const {
    return std::any_of(m_items.begin(), m_items.end(),
                       [ext](const std::string& item) { return SameNoCase(item, ext); });
}

bool ExtensionList::Add(std::string item) {
    if (Count() >= kMaxItems) return false;
    m_items.push_back(std::move(item));
    return true;
}

void SplitList(std::string_view text, ExtensionList& list) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsListSeparator(text[i])) ++i;
        std::size_t end = i;
        while (end < text.size() && !IsListSeparator(text[end])) ++end;
        if (end > i && !list.Add(std::string(text.substr(i, end - i)))) return;
        i = end;
    }
}

void SiteRules::SetFromEntry(const ConnectionEntry& entry) {
    m_localRoot = entry.localFolder;
    std::replace(m_localRoot.begin(), m_localRoot.end(), '\\', '/');
    m_noext = entry.addNoext != 0;
    m_ignoreDots = entry.ignoreDotFiles != 0;
    // SplitList appends, so without clearing, a second call would keep the former entry's
    // extensions.
    m_ignoreList.Clear();
    m_textList.Clear();
    m_onlyList.Clear();
    SplitList(entry.ignoreExtensions, m_ignoreList);
    SplitList(entry.asciiExtensions, m_textList);
    SplitList(entry.onlyExtensions, m_onlyList);
}

bool SiteRules::IgnoredByParameters(std::string_view /*directory*/, std::string& name, bool isFolder,
                                    bool allowRename) const {
    if (isFolder) return false;
    std::size_t dot = name.rfind('.');
    // With the option off, ".profile" goes on and is judged by the extension "profile".
    if (m_ignoreDots && dot == 0) return true;

    std::string ext = dot == std::string::npos ? name : name.substr(dot + 1);
    if (dot != std::string::npos && SameNoCase(ext, "lnk")) {
        // A shortcut is judged by the extension of the name it stands for.
        const std::size_t lnkDot = dot;
        // For "a.txt.lnk" lnkDot is 5 and the earlier dot is 1, so the extension is the 3
        // characters from index 2, "txt". With lnkDot 0 the subtraction would wrap around, hence
        // the separate case.
        dot = lnkDot == 0 ? std::string::npos : name.rfind('.', lnkDot - 1);
        if (dot != std::string::npos) ext = name.substr(dot + 1, lnkDot - dot - 1);
    }
    if (dot == std::string::npos) {
        // Without the renaming, a name that has no extension is kept even when m_onlyList is
        // filled.
        if (!allowRename || !m_noext) return false;
        ext = name;
        name += kNoext;
    }
    // A filled m_onlyList decides alone: an extension that stands in both lists is kept.
    if (!m_onlyList.Empty()) return !m_onlyList.Contains(ext);
    return m_ignoreList.Contains(ext);
}

bool SiteRules::IgnoreTestForNode(memofik& node, bool allowRename) const {
    const std::size_t slash = node.m_path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : node.m_path.substr(0, slash);
    std::string name = slash == std::string::npos ? node.m_path : node.m_path.substr(slash + 1);
    if (HasLnkSuffix(name)) {
        // Only this local copy is shortened, and a ".noext" appended to it is dropped on return,
        // so the node keeps its path.
        name.resize(name.size() - kLnk.size());
        return IgnoredByParameters(directory, name, node.IsFolder(), allowRename);
    }
    // The test changes a name only by appending to it, so a different length is enough to show a
    // rename. "docs/readme" then becomes "docs/readme.noext", even if the file turns out to be
    // ignored.
    const std::size_t before = name.size();
    const bool ignored = IgnoredByParameters(directory, name, node.IsFolder(), allowRename);
    if (name.size() != before) node.m_path = directory.empty() ? name : directory + "/" + name;
    return ignored;
}

void SiteRules::MarkText(memofik& node) const {
    // Cleared first, so that a node marked under earlier lists does not stay text.
    node.m_flags &= ~NF_ASCII;
    if (m_textList.Empty() || node.IsFolder()) return;
    // Only the last component can hold the extension: list elements never contain '/'.
    const std::size_t slash = node.m_path.rfind('/');
    std::string_view name(node.m_path);
    if (slash != std::string::npos) name.remove_prefix(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return;
    std::string_view ext = name.substr(dot + 1);
    if (SameNoCase(ext, "lnk")) {
        // A bare ".lnk" has nothing before its dot, and dot - 1 would wrap around.
        if (dot == 0) return;
        const std::size_t prev = name.rfind('.', dot - 1);
        if (prev == std::string_view::npos) return;
        ext = name.substr(prev + 1, dot - prev - 1);
    }
    if (m_textList.Contains(ext)) node.m_flags |= NF_ASCII;
}

}  // namespace orv
