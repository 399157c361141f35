// Merging scanned and listed nodes into a folder, and the optional index that keeps a merge of
// a large folder linear.

#include <algorithm>
#include <utility>

#include "merge_index.h"
#include "tree.h"

namespace orv {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::string FoldCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

std::string MergeKey(std::string_view path, bool stripNoext) {
    static constexpr std::string_view kLnk = ".lnk";
    static constexpr std::string_view kNoext = ".noext";
    std::string key;
    key.reserve(path.size());
    // One left-to-right pass; the text after a removed ".lnk" is not re-examined with it.
    for (std::size_t i = 0; i < path.size();) {
        if (i + kLnk.size() <= path.size() && EqualsNoCase(path.substr(i, kLnk.size()), kLnk)) {
            i += kLnk.size();
        } else {
            key += path[i++];
        }
    }
    if (stripNoext && key.size() >= kNoext.size() &&
        EqualsNoCase(std::string_view(key).substr(key.size() - kNoext.size()), kNoext))
        key.resize(key.size() - kNoext.size());
    return key;
}

// --- the index ---

void memodir::MergeIndex::Insert(memofik* node, const Filed& where) {
    Bucket& bucket = (node->IsFolder() ? folders : files)[where.key];
    const auto at =
        std::lower_bound(bucket.begin(), bucket.end(), where.order,
                         [](const auto& entry, std::uint64_t order) { return entry.first < order; });
    bucket.insert(at, {where.order, node});
}

void memodir::MergeIndex::Erase(const memofik* node, const Filed& where) {
    auto& buckets = node->IsFolder() ? folders : files;
    const auto bucket = buckets.find(where.key);
    if (bucket == buckets.end()) return;
    Bucket& list = bucket->second;
    list.erase(
        std::remove_if(list.begin(), list.end(), [node](const auto& entry) { return entry.second == node; }),
        list.end());
    if (list.empty()) buckets.erase(bucket);
}

void memodir::MergeIndex::Add(memofik* node) {
    Filed where{FoldCase(MergeKey(node->m_path, stripNoext)), nextOrder++};
    Insert(node, where);
    filed.emplace(node, std::move(where));
}

void memodir::MergeIndex::Remove(const memofik* node) {
    const auto where = filed.find(node);
    if (where == filed.end()) return;
    Erase(node, where->second);
    filed.erase(where);
}

void memodir::MergeIndex::Rekey(memofik* node) {
    const auto where = filed.find(node);
    if (where == filed.end()) return;
    std::string key = FoldCase(MergeKey(node->m_path, stripNoext));
    if (key == where->second.key) return;
    Erase(node, where->second);
    where->second.key = std::move(key);
    Insert(node, where->second);
}

memofik* memodir::MergeIndex::Find(const std::string& key, bool folder, bool exactCase) const {
    const auto& buckets = folder ? folders : files;
    const auto bucket = buckets.find(FoldCase(key));
    if (bucket == buckets.end()) return nullptr;
    if (!exactCase) return bucket->second.front().second;
    // Exact equality implies folded equality, and the bucket is in child order.
    for (const auto& entry : bucket->second)
        if (MergeKey(entry.second->m_path, stripNoext) == key) return entry.second;
    return nullptr;
}

memodir::MergeIndexScope::MergeIndexScope(memodir& folder, bool stripNoext) {
    if (folder.m_index) return;
    auto index = std::make_unique<MergeIndex>(stripNoext);
    for (int i = 0; i < folder.m_childCount; ++i)
        if (memofik* child = folder.Child(i)) index->Add(child);
    folder.m_index = std::move(index);
    m_folder = &folder;
}

memodir::MergeIndexScope::~MergeIndexScope() {
    if (m_folder) m_folder->m_index.reset();
}

// --- the merges ---

memofik* memodir::FindMatch(const std::string& key, bool folder, bool exactCase, bool stripNoext) const {
    if (m_index && m_index->stripNoext == stripNoext) return m_index->Find(key, folder, exactCase);
    for (int i = 0; i < m_childCount; ++i) {
        memofik* child = Child(i);
        if (!child || child->IsFolder() != folder) continue;
        const std::string childKey = MergeKey(child->m_path, stripNoext);
        if (exactCase ? childKey == key : EqualsNoCase(childKey, key)) return child;
    }
    return nullptr;
}

memofik* memodir::Merge(memofik& tmpl, bool stripNoext, bool folder, bool far) {
    std::replace(tmpl.m_path.begin(), tmpl.m_path.end(), '\\', '/');
    const std::string key = MergeKey(tmpl.m_path, stripNoext);
    // Server folders differ by letter case; everything else matches without regard to it.
    memofik* node = FindMatch(key, folder, far && folder, stripNoext);
    if (!node) {
        std::unique_ptr<memofik> fresh;
        if (folder) {
            fresh = std::make_unique<memodir>(4, this, tmpl.m_path, tmpl.m_flags, 0, 0, 0.0, 0.0);
        } else {
            // NF_FOLDER marks exactly the memodir objects.
            fresh = std::make_unique<memofik>(this, tmpl.m_path, tmpl.m_flags & ~NF_FOLDER, 0, 0, 0.0, 0.0);
        }
        node = fresh.get();
        AppendChild(std::move(fresh));
    } else {
        if (!far && node->m_path != tmpl.m_path) {
            node->m_path = tmpl.m_path;  // the local letter case wins
            if (m_index) m_index->Rekey(node);
        }
        node->m_flags |= tmpl.m_flags & NF_HIGH_BITS & (folder ? ~NodeFlags{0} : ~NF_FOLDER);
    }
    if (far) {
        node->m_sizeFar = tmpl.m_sizeFar;
        node->m_dateFar = tmpl.m_dateFar;
        node->m_linkTarget = tmpl.m_linkTarget;
        node->m_flags |= NF_FAR;
    } else {
        node->m_sizeHere = tmpl.m_sizeHere;
        node->m_dateHere = tmpl.m_dateHere;
        node->m_flags |= NF_HERE;
    }
    return node;
}

memofik* memodir::AddLocalFile(memofik& tmpl, bool stripNoext) {
    return Merge(tmpl, stripNoext, false, false);
}

memodir* memodir::AddLocalFolder(memofik& tmpl, bool stripNoext) {
    return static_cast<memodir*>(Merge(tmpl, stripNoext, true, false));
}

memofik* memodir::AddFarFile(memofik& tmpl, bool stripNoext) {
    return Merge(tmpl, stripNoext, false, true);
}

memodir* memodir::AddFarFolder(memofik& tmpl, bool stripNoext) {
    return static_cast<memodir*>(Merge(tmpl, stripNoext, true, true));
}

}  // namespace orv
