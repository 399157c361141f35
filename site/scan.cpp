// The local scan: merges the entry's local folder into the site tree as present Here.
//
// Names keep their letter case in node paths (this file system is case-sensitive); the merges
// still match them against known nodes without regard to case.
//
// Subfolders are listed ahead on a few worker threads; everything that touches the tree (the
// merges, the shortcut resolution, the loop test, the progress calls) stays on the caller's
// thread, in depth-first order.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "atomic_file.h"
#include "dir_prefetch.h"
#include "local_fs.h"
#include "site_rules.h"
#include "texts.h"
#include "tree.h"

namespace orv {

namespace {

constexpr int kMarkerTextId = 535;  // "0 working*"
constexpr std::size_t kLnkLength = 4;

struct ScanContext {
    const SiteRules& rules;
    std::string marker;
    // Directories being scanned, outermost first: a link back to one of them is not descended,
    // or the scan would never end.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> chain;
    localfs::DirPrefetcher* ahead = nullptr;  // null: every listing is read when it is needed
};

std::string ChildPath(const std::string& relativePath, const std::string& name) {
    return relativePath.empty() ? name : relativePath + "/" + name;
}

bool ContainsLnk(std::string_view text) {
    for (std::size_t i = 0; i + kLnkLength <= text.size(); ++i) {
        if (HasLnkSuffix(text.substr(i, kLnkLength))) return true;
    }
    return false;
}

void ScanInto(memodir& folder, const std::string& relativePath, const std::string& localDir,
              ScanContext& ctx);

// A temporary file of the program's own writers is never a site file. One whose writer has
// ended (a crash, a power cut) will never be renamed: it goes.
bool SkipOwnTemporary(const std::string& localDir, const localfs::DirEntry& entry) {
    if (entry.isDirectory || !IsTemporaryName(entry.name)) return false;
    if (IsStaleTemporaryName(entry.name)) (void)::unlink((localDir + "/" + entry.name).c_str());
    return true;
}

// Merges one directory entry of `folder` (site path `relativePath`, read from `localDir`), and
// scans it when it is a folder.
void MergeEntry(memodir& folder, const std::string& relativePath, const std::string& localDir,
                const localfs::DirEntry& entry, ScanContext& ctx) {
    const SiteRules& rules = ctx.rules;
    const std::string& name = entry.name;
    const std::string path = ChildPath(relativePath, name);
    // Where a folder's children are read; a plain file never needs it.
    std::string contentDir;
    if (entry.isDirectory || HasLnkSuffix(name)) contentDir = localDir + "/" + name;

    NodeFlags flags = NF_HERE;
    bool isDirectory = entry.isDirectory;
    SiteTime date = entry.lastWrite;
    double size = static_cast<double>(entry.size);
    if (HasLnkSuffix(name)) {
        // A shortcut stands for its target. A name that is no shortcut (a plain folder or file
        // that only ends in ".lnk") stands for itself, as LocalPath leaves it; only a shortcut
        // whose target is missing becomes a plain empty file.
        std::string target;
        if (!localfs::ResolveShortcut(contentDir, target)) target = contentDir;
        localfs::DirEntry found;
        if (localfs::LookUp(target, found)) {
            isDirectory = found.isDirectory;
            date = found.lastWrite;
            size = static_cast<double>(found.size);
            flags |= NF_SHORTCUT;
            contentDir = std::move(target);
        } else {
            isDirectory = false;
            date = 0;
            size = 0;
        }
        std::string bare = name.substr(0, name.size() - kLnkLength);
        if (rules.IgnoredByParameters(relativePath, bare, isDirectory, false)) flags |= NF_IGNORE_PARAMS;
    } else {
        std::string tested = name;
        if (rules.IgnoredByParameters(relativePath, tested, isDirectory, false)) flags |= NF_IGNORE_PARAMS;
    }
    // NF_FOLDER goes in before the text test, so that a folder named like a page is no text file.
    if (isDirectory) flags |= NF_FOLDER;

    memofik tmpl(&folder, path, flags, date, 0, size, 0);
    rules.MarkText(tmpl);
    if (!isDirectory) {
        folder.AddLocalFile(tmpl, rules.m_noext);
        return;
    }
    memodir* child = folder.AddLocalFolder(tmpl, rules.m_noext);
    ScanInto(*child, path, contentDir, ctx);
    if (rules.m_progress) rules.m_progress(path);
}

void ScanInto(memodir& folder, const std::string& relativePath, const std::string& localDir,
              ScanContext& ctx) {
    localfs::DirListing listing;
    if (!(ctx.ahead ? ctx.ahead->List(localDir, listing) : localfs::ListDirectory(localDir, listing))) return;
    const std::pair<std::uint64_t, std::uint64_t> self{listing.device, listing.inode};
    if (std::find(ctx.chain.begin(), ctx.chain.end(), self) != ctx.chain.end()) return;
    if (ctx.ahead) {
        // The subfolders MergeEntry will descend into, by the same path; a shortcut's target is
        // known only once it is resolved, so it is read when needed.
        std::vector<std::string> subfolders;
        for (const localfs::DirEntry& entry : listing.entries)
            if (entry.isDirectory && !HasLnkSuffix(entry.name))
                subfolders.push_back(localDir + "/" + entry.name);
        ctx.ahead->Ahead(subfolders);
    }

    const bool marked =
        std::any_of(listing.entries.begin(), listing.entries.end(),
                    [&](const localfs::DirEntry& e) { return localfs::NameMatches(e.name, ctx.marker); });
    if (marked) folder.SetIgnoreByParameters(true);

    ctx.chain.push_back(self);
    {
        memodir::MergeIndexScope index(folder, ctx.rules.m_noext, listing.entries.size());
        for (const localfs::DirEntry& entry : listing.entries)
            if (!SkipOwnTemporary(localDir, entry)) MergeEntry(folder, relativePath, localDir, entry, ctx);
    }
    ctx.chain.pop_back();
}

}  // namespace

std::string LocalPath(std::string_view relativePath, std::string_view localRoot) {
    std::string out(localRoot);
    if (relativePath.empty()) return out;
    if (out.empty() || out.back() != '/') out += '/';
    // Shortcut names keep their letter case here, so ".LNK" is a shortcut as well.
    if (!ContainsLnk(relativePath)) return out.append(relativePath);

    // Rebuild component by component, replacing every shortcut met on the way by its target.
    std::size_t start = 0;
    while (start <= relativePath.size()) {
        std::size_t end = relativePath.find('/', start);
        if (end == std::string_view::npos) end = relativePath.size();
        out.append(relativePath.substr(start, end - start));
        std::string target;
        if (HasLnkSuffix(out) && localfs::ResolveShortcut(out, target)) out = std::move(target);
        if (end == relativePath.size()) break;
        out += '/';
        start = end + 1;
    }
    return out;
}

void memodir::ScanFolder(const std::string& relativePath, const SiteRules& rules) {
    // An entry without a local folder has no local side; never read from the disk's root.
    if (rules.m_localRoot.empty()) return;
    // Its workers are joined when this call returns; no listing is read after the scan.
    localfs::DirPrefetcher ahead(localfs::DirPrefetcher::DefaultWorkers());
    ScanContext ctx{rules, LoadText(kMarkerTextId), {}, &ahead};
    ScanInto(*this, relativePath, LocalPath(relativePath, rules.m_localRoot), ctx);
}

void memodir::ScanOne(const std::string& name, const SiteRules& rules) {
    if (rules.m_localRoot.empty()) return;
    const std::string localDir = LocalPath(m_path, rules.m_localRoot);
    localfs::DirEntry entry;
    if (name.empty() || IsTemporaryName(name) || !localfs::LookUp(localDir + "/" + name, entry)) return;
    ScanContext ctx{rules, LoadText(kMarkerTextId), {}, nullptr};
    MergeEntry(*this, m_path, localDir, entry, ctx);
}

}  // namespace orv
