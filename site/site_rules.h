#pragma once
// The rules an entry applies to names: ignore lists, text extensions, the ".noext" and dot-file
// options, and where its local folder is. The document owns one; the scan, the listings and the
// report read it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class memofik;
struct ConnectionEntry;

// True when `name` ends with ".lnk" in any ASCII letter case (a shortcut name).
bool HasLnkSuffix(std::string_view name);

// A tokenized extension list: at most 64 bare extensions, compared without regard to case.
// Elements past the 64th are dropped; an element keeps its full length.
class ExtensionList {
public:
    static constexpr int kMaxItems = 64;
    void Clear() { m_items.clear(); }
    bool Empty() const { return m_items.empty(); }
    int Count() const { return static_cast<int>(m_items.size()); }
    const std::string& Item(int i) const { return m_items[static_cast<std::size_t>(i)]; }
    bool Contains(std::string_view ext) const;
    // Returns false when the list is full.
    bool Add(std::string item);

private:
    std::vector<std::string> m_items;
};

// Splits at NUL, TAB, blank, ',', ';' and line ends, dropping empty pieces; appends to `list`
// until it is full ("txt, htm;html  cgi" -> txt htm html cgi).
void SplitList(std::string_view text, ExtensionList& list);

class SiteRules {
public:
    // Takes the local root ('\' turned into '/'), options and the three lists from the entry.
    void SetFromEntry(const ConnectionEntry& entry);

    // Whether the entry's parameters exclude a file `name` (folders never are). With
    // `allowRename` and the ".noext" option, a name without extension gets ".noext" appended
    // and is then tested with the whole old name as its extension. `directory` is not used by
    // the rules themselves; callers pass it for context.
    bool IgnoredByParameters(std::string_view directory, std::string& name, bool isFolder,
                             bool allowRename) const;
    // The same test on an existing node; renames the node when ".noext" was appended (a
    // shortcut node is tested without its ".lnk" and never renamed).
    bool IgnoreTestForNode(memofik& node, bool allowRename) const;
    // Sets NF_ASCII when the node is a file whose extension (before a ".lnk") is a text one.
    void MarkText(memofik& node) const;

    std::string m_localRoot;  // '/'-separated
    bool m_noext = false;
    bool m_ignoreDots = false;
    ExtensionList m_ignoreList;
    ExtensionList m_textList;
    ExtensionList m_onlyList;
    // Shows a scanned path in the load-progress window; may be empty.
    std::function<void(std::string_view)> m_progress;
};

}  // namespace orv
