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

namespace {

constexpr std::string_view kLnk = ".lnk";
constexpr std::string_view kNoext = ".noext";

bool LnkAt(std::string_view path, std::size_t i) {
    return path[i] == '.' && i + kLnk.size() <= path.size() &&
           EqualsNoCase(path.substr(i, kLnk.size()), kLnk);
}

// The key of `path` into `key` (reusing its storage), optionally folded to lower case.
void BuildKey(std::string_view path, bool stripNoext, bool fold, std::string& key) {
    key.clear();
    key.reserve(path.size());
    // Left to right; the text after a removed ".lnk" is not re-examined with it.
    std::size_t kept = 0;
    for (std::size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', dot)) {
        if (LnkAt(path, dot)) {
            key.append(path.substr(kept, dot - kept));
            dot += kLnk.size();
            kept = dot;
        } else {
            ++dot;
        }
    }
    key.append(path.substr(kept));
    if (fold)
        for (char& c : key) c = LowerAscii(c);
    if (stripNoext && key.size() >= kNoext.size() &&
        EqualsNoCase(std::string_view(key).substr(key.size() - kNoext.size()), kNoext))
        key.resize(key.size() - kNoext.size());
}

std::string FoldedKey(std::string_view path, bool stripNoext) {
    std::string key;
    BuildKey(path, stripNoext, true, key);
    return key;
}

}  // namespace

std::string MergeKey(std::string_view path, bool stripNoext) {
    std::string key;
    BuildKey(path, stripNoext, false, key);
    return key;
}

bool MergeKeyEquals(std::string_view path, std::string_view key, bool stripNoext, bool exactCase) {
    // Removing suffixes only shortens a path; one as long as the key can match only when it
    // equals the key, which most candidates do not (the full check below is then for the match).
    if (path.size() < key.size()) return false;
    if (path.size() == key.size() && !(exactCase ? path == key : EqualsNoCase(path, key))) return false;
    char tail[kNoext.size()] = {};  // what the path's text has beyond the length of `key`
    std::size_t n = 0;              // length of the path's text so far, ".lnk" removed
    for (std::size_t i = 0; i < path.size();) {
        if (LnkAt(path, i)) {
            i += kLnk.size();
            continue;
        }
        const char c = path[i++];
        if (n < key.size()) {
            if (exactCase ? c != key[n] : LowerAscii(c) != LowerAscii(key[n])) return false;
        } else {
            // Only a trailing ".noext" may follow, and only when it is stripped.
            if (!stripNoext || n - key.size() >= kNoext.size()) return false;
            tail[n - key.size()] = c;
        }
        ++n;
    }
    if (n == key.size()) {
        // The whole key matched, unless the path's own key loses a trailing ".noext".
        return !(stripNoext && n >= kNoext.size() && EqualsNoCase(key.substr(n - kNoext.size()), kNoext));
    }
    return n == key.size() + kNoext.size() && EqualsNoCase(std::string_view(tail, kNoext.size()), kNoext);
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
    Filed where{FoldedKey(node->m_path, stripNoext), nextOrder++};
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
    std::string key = FoldedKey(node->m_path, stripNoext);
    if (key == where->second.key) return;
    Erase(node, where->second);
    where->second.key = std::move(key);
    Insert(node, where->second);
}

memofik* memodir::MergeIndex::Find(const std::string& key, bool folder, bool exactCase) const {
    const auto& buckets = folder ? folders : files;
    std::string& folded = lookup;
    folded.assign(key);
    for (char& c : folded) c = LowerAscii(c);
    const auto bucket = buckets.find(folded);
    if (bucket == buckets.end()) return nullptr;
    if (!exactCase) return bucket->second.front().second;
    // Exact equality implies folded equality, and the bucket is in child order.
    for (const auto& entry : bucket->second)
        if (MergeKeyEquals(entry.second->m_path, key, stripNoext, true)) return entry.second;
    return nullptr;
}

memodir::MergeIndexScope::MergeIndexScope(memodir& folder, bool stripNoext) {
    Build(folder, stripNoext, 0);
}

memodir::MergeIndexScope::MergeIndexScope(memodir& folder, bool stripNoext, std::size_t incoming) {
    // A merge searches the children there are; on a reopen the entries mostly meet known ones.
    if (std::max(static_cast<std::size_t>(folder.m_childCount), incoming) >= kMergeIndexThreshold)
        Build(folder, stripNoext, incoming);
}

void memodir::MergeIndexScope::Build(memodir& folder, bool stripNoext, std::size_t incoming) {
    if (folder.m_index) return;
    auto index = std::make_unique<MergeIndex>(stripNoext);
    // Files usually outnumber folders, and a reopen mostly meets known children.
    const std::size_t expected = std::max(static_cast<std::size_t>(folder.m_childCount), incoming);
    index->files.reserve(expected);
    index->filed.reserve(expected);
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
        if (MergeKeyEquals(child->m_path, key, stripNoext, exactCase)) return child;
    }
    return nullptr;
}

memofik* memodir::Merge(memofik& tmpl, bool stripNoext, bool folder, bool far) {
    // The path is taken as it is: a '\' is an ordinary character of a name here, and turning it
    // into a separator would let a name such as "..\x" climb out of its folder.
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

memofik* memodir::FarMatch(const std::string& path, bool folder, bool stripNoext) const {
    return FindMatch(MergeKey(path, stripNoext), folder, folder, stripNoext);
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
