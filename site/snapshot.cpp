/*
 * Turns a site tree into the bytes of a snapshot and back, and moves those bytes to and from disk.
 * ReadSnapshotBytes chooses by the version word between the archive form and ReadFlat. In the
 * archive form the reader creates a node and calls its Load, and memodir::Load asks the reader for
 * each child, so the recursion follows the tree; Store mirrors this through the writer. The two
 * directions must handle the same fields in the same order. A read error is kept in the reader and
 * comes back as the text of a failed result.
 */
#include "snapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "atomic_file.h"
#include "posix_io.h"
#include "snapshot_archive.h"

namespace orv {

namespace {

constexpr std::string_view kFlatEnd = "....";

// The flat format was written by the older program, whose paths hold '\' between components.
void FlatSeparators(std::string& path) {
    std::replace(path.begin(), path.end(), '\\', '/');
}

// The folder bit written is the object's kind, as the class is (a stray bit on a file object
// would tell other readers that children follow).
void StoreNodeData(const memofik& node, bool folder, SnapshotWriter& out) {
    // LoadNodeData reads these fields in this order. The flags have to come before the link
    // target, because they tell whether one follows.
    out.WriteString(node.m_path);
    out.WriteI32(node.m_dateFar);
    out.WriteF64(node.m_sizeFar);
    // A conflict is what one run learnt, not part of what the snapshot knows.
    out.WriteU32((node.m_flags & ~(NF_FOLDER | NF_CONFLICT)) | (folder ? NF_FOLDER : 0));
    if ((node.m_flags & NF_LINK) != 0) out.WriteString(node.m_linkTarget);
}

bool LoadNodeData(memofik& node, SnapshotReader& in) {
    NodeFlags flags = 0;
    if (!in.ReadString(node.m_path) || !in.ReadI32(node.m_dateFar) || !in.ReadF64(node.m_sizeFar) ||
        !in.ReadU32(flags)) {
        return false;
    }
    node.m_linkTarget.clear();
    // Tested on the flags as stored, before the mask below is applied: a target left unread would
    // shift every later field.
    if ((flags & NF_LINK) != 0 && !in.ReadString(node.m_linkTarget)) return false;
    if (!IsSafeNodePath(node.m_path)) return in.Fail("unusable path in the snapshot");
    node.m_flags = flags & NF_KEEP_ON_LOAD;
    return true;
}

// The older flat format: a root record, then records naming their parent folder by number.
std::unique_ptr<memodir> ReadFlat(SnapshotReader& in, const SiteRules& rules,
                                  const SnapshotProgress& progress) {
    auto root = std::make_unique<memodir>(64, nullptr, std::string{}, NF_HERE | NF_FAR, 0, 0, 0.0, 0.0);
    root->SetIgnoreByParameters(false);
    std::string path;
    if (!in.ReadString(path)) return nullptr;
    // An end mark in place of the root record gives an empty site, not a failure.
    if (path == kFlatEnd) return root;
    FlatSeparators(path);
    if (!IsSafeNodePath(path)) {
        in.Fail("unusable path in the snapshot");
        return nullptr;
    }
    root->m_path = path;
    std::int32_t ignored = 0;
    // The values put into `ignored` are not used, but they must be consumed for the next record to
    // start at the right byte.
    if (!in.ReadI32(ignored) || !in.ReadI32(root->m_dateFar) || !in.ReadF64(root->m_sizeFar) ||
        !in.ReadI32(ignored) || !in.ReadI32(ignored)) {
        return nullptr;
    }
    // Folders by record number (the root is 0); files hold null so that naming one ends the list.
    // Depths follow the same cap as the archive reader, so that whatever is read can be saved.
    std::vector<memodir*> folders{root.get()};
    std::vector<int> depths{1};
    // i is the number of the record being read. Each turn adds one element to both vectors, so
    // they hold exactly i elements when a turn begins.
    for (int i = 1; i <= kMaxFlatRecords; ++i) {
        if (!in.ReadString(path)) return nullptr;
        if (path == kFlatEnd) break;
        std::int32_t folderMark = 0;
        SiteTime dateFar = 0;
        double sizeFar = 0;
        std::int32_t parent = 0;
        NodeFlags flags = 0;
        if (!in.ReadI32(folderMark) || !in.ReadI32(dateFar) || !in.ReadF64(sizeFar) || !in.ReadI32(parent) ||
            !in.ReadU32(flags)) {
            return nullptr;
        }
        // A parent that is negative, not yet read or a file ends the list without an error, and
        // the tree built so far is kept. At i = 3 only the numbers 0 to 2 pass, which also keeps
        // the index within the vector.
        if (parent < 0 || parent >= i || folders[static_cast<std::size_t>(parent)] == nullptr) break;
        FlatSeparators(path);
        // IsSafeNodePath accepts an empty path for the root's sake, so it has to be refused here
        // separately.
        if (path.empty() || !IsSafeNodePath(path)) {
            in.Fail("unusable path in the snapshot");
            return nullptr;
        }
        memodir* into = folders[static_cast<std::size_t>(parent)];
        const int depth = depths[static_cast<std::size_t>(parent)] + 1;
        if (depth > kMaxSnapshotDepth) {
            in.Fail("snapshot nested too deeply");
            return nullptr;
        }
        const bool isFolder = folderMark != 0;
        // The record tells only about the server side, so the node counts as present Far and not
        // Here. The folder bit follows folderMark, whatever the stored flags say.
        flags = (flags & ~(NF_HERE | NF_FOLDER)) | NF_FAR | (isFolder ? NF_FOLDER : 0);
        memofik tmpl(into, path, flags, 0, dateFar, 0.0, sizeFar);
        // Must come before the ignore test, which may append ".noext" to the path; MarkText would
        // then take "noext" for the extension.
        rules.MarkText(tmpl);
        if (rules.IgnoreTestForNode(tmpl, true)) {
            tmpl.m_flags |= NF_IGNORE_PARAMS;
        } else {
            tmpl.m_flags &= ~NF_IGNORE_PARAMS;
        }
        if (isFolder) {
            // Later records hang below the node returned here, since tmpl is gone at the end of
            // this turn.
            memodir* folder = into->AddFarFolder(tmpl, rules.m_noext);
            folders.push_back(folder);
            if (progress) progress(folder->m_path);
        } else {
            into->AddFarFile(tmpl, rules.m_noext);
            folders.push_back(nullptr);
        }
        depths.push_back(depth);
    }
    return root;
}

SnapshotReadResult Failed(std::string error) {
    SnapshotReadResult result;
    result.failed = true;
    result.error = std::move(error);
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Node serialization

void memofik::Store(SnapshotWriter& out) const {
    StoreNodeData(*this, false, out);
}

bool memofik::Load(SnapshotReader& in) {
    if (!LoadNodeData(*this, in)) return false;
    // Only a memodir may carry the folder bit: code that sees it treats the node as a folder.
    m_flags &= ~NF_FOLDER;
    return true;
}

void memodir::Store(SnapshotWriter& out) const {
    StoreNodeData(*this, true, out);
    // The number stands before the children, so they are counted first. Both loops must use the
    // same condition, or the reader would expect a wrong number of objects. A child not present
    // Far is left out with everything below it.
    std::uint32_t far = 0;
    for (int i = 0; i < m_childCount; ++i) {
        const memofik* child = m_children[static_cast<std::size_t>(i)].get();
        if (child != nullptr && (child->m_flags & NF_FAR) != 0) ++far;
    }
    out.WriteU32(far);
    for (int i = 0; i < m_childCount; ++i) {
        const memofik* child = m_children[static_cast<std::size_t>(i)].get();
        if (child != nullptr && (child->m_flags & NF_FAR) != 0) out.WriteObject(*child);
    }
}

bool memodir::Load(SnapshotReader& in) {
    if (!LoadNodeData(*this, in)) return false;
    m_flags |= NF_FOLDER;
    std::uint32_t count = 0;
    // The count is checked against the bytes that remain before it sizes the allocation, so a
    // damaged one cannot ask for a huge array.
    if (!in.ReadCount(count, kMinObjectBytes)) return false;
    // A folder without children still gets 4 slots, one with 10 gets 10.
    const std::size_t capacity = count > 4 ? count : 4;
    m_children = std::make_unique<std::unique_ptr<memofik>[]>(capacity);
    m_capacity = static_cast<int>(capacity);
    m_childCount = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<memofik> child = in.ReadObject();
        if (!child) return false;
        // Only the root has an empty path; a child without one would stand for the whole site.
        if (child->m_path.empty()) return in.Fail("child without a path in the snapshot");
        // Children point back to their folder without owning it; the folder owns them through
        // m_children.
        child->m_parent = this;
        m_children[static_cast<std::size_t>(m_childCount++)] = std::move(child);
    }
    // Comes after the children, so a nested folder reaches this call before the one that holds it.
    in.FolderLoaded(*this);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Files

SnapshotReadResult ReadSnapshotBytes(std::string_view bytes, const SiteRules& rules,
                                     const SnapshotProgress& progress) {
    const SnapshotProgress& report = progress ? progress : rules.m_progress;
    SnapshotReader in(bytes, report);
    std::uint32_t version = 0;
    if (!in.ReadU32(version)) return Failed(in.Error());
    SnapshotReadResult result;
    if (version == kSnapshotVersion || version == kSnapshotVersionAlike) {
        std::unique_ptr<memofik> root = in.ReadObject();
        if (!root) return Failed(in.Error());
        auto* folder = dynamic_cast<memodir*>(root.get());
        if (folder == nullptr) return Failed("the root of the snapshot is not a folder");
        // Ownership moves from the memofik pointer to the memodir one. It is released only after
        // the type check, so a root of the wrong kind is still freed by the early return.
        root.release();
        result.root.reset(folder);
        result.root->m_parent = nullptr;
    } else if (version == kSnapshotVersionFlat) {
        result.root = ReadFlat(in, rules, report);
        if (!result.root) return Failed(in.Error());
    }
    return result;
}

SnapshotReadResult ReadSnapshotFile(const std::string& path, const SiteRules& rules,
                                    const SnapshotProgress& progress) {
    std::string bytes;
    bool tooLarge = false;
    std::string error;
    if (!ReadFilePrefix(path, kMaxSnapshotFileSize, bytes, &tooLarge, &error)) return Failed(error);
    if (tooLarge) return Failed(path + " is too large for a snapshot");
    SnapshotReadResult result = ReadSnapshotBytes(bytes, rules, progress);
    if (result.failed) result.error = path + ": " + result.error;
    return result;
}

bool EncodeSnapshot(const memodir& root, std::string& out) {
    SnapshotWriter writer;
    writer.WriteU32(kSnapshotVersion);
    writer.WriteObject(root);
    // WriteObject returns nothing, so a tree that is too deep shows only here; `out` is then left
    // as it was.
    if (writer.Failed()) return false;
    out = writer.Bytes();
    return true;
}

bool WriteSnapshotFile(const std::string& path, const memodir& root, std::string* error) {
    std::string bytes;
    if (!EncodeSnapshot(root, bytes)) {
        if (error) *error = "the site tree is too deep for a snapshot";
        return false;
    }
    return WriteFileAtomically(path, bytes, error);
}

bool CopyTemplateSnapshot(const std::string& templatePath, const std::string& path, std::string* error) {
    std::string bytes;
    // No too-large flag is asked for: a longer template is simply cut at kTemplateCopySize.
    if (!ReadFilePrefix(templatePath, kTemplateCopySize, bytes, nullptr, error)) return false;
    return WriteFileAtomically(path, bytes, error);
}

bool ResetDamagedSnapshot(const std::string& path, const std::string& templatePath, std::string* error) {
    std::string bytes;
    if (!ReadFilePrefix(templatePath, kTemplateCopySize, bytes, nullptr, error)) return false;
    const std::string aside = path + std::string(kDamagedSuffix);
    // When there is no file at `path`, there is nothing to keep and the template is still written.
    // Any other error stops here, before the damaged file could be overwritten.
    if (std::rename(path.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
        if (error) *error = "cannot keep " + path + " aside: " + ErrorText(errno);
        return false;
    }
    return WriteFileAtomically(path, bytes, error);
}

}  // namespace orv
