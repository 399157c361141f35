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

// A tokenized extension list: at most 64 bare extensions, compared without regard to case.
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

// Splits at NUL, TAB, blank, ',' and ';', dropping empty pieces; appends to `list`.
void SplitList(std::string_view text, ExtensionList& list);

class SiteRules {
public:
    // Takes the local root, options and the three lists from the entry.
    void SetFromEntry(const ConnectionEntry& entry);

    bool IgnoredByParameters(std::string_view directory, std::string& name, bool isFolder,
                             bool allowRename) const;
    bool IgnoreTestForNode(memofik& node, bool allowRename) const;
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
