#pragma once
// The site tree: one node per path of the site, known Here (local folder) and Far (server).
//
// memofik is a file and the base of every node; memodir is a folder and owns its children.
// Behaviour that differs between files and folders is a virtual operation; a folder's version
// usually applies the operation to itself and then to its children, depth first, in order.
// All traversals are plain recursion over the children arrays, in insertion order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "node_flags.h"
#include "site_operation.h"

namespace orv {

class memodir;
class SiteRules;
class SnapshotReader;
class SnapshotWriter;

// Handle of an item in whatever folder tree control shows the tree; 0 = none.
using TreeItem = std::uintptr_t;

// What AddTreeItems needs from a folder tree control (the Qt folder pane implements it).
class FolderTreeControl {
public:
    virtual ~FolderTreeControl() = default;
    // Inserts an item under `parent` (0 = top level) and returns its handle (never 0).
    virtual TreeItem InsertItem(TreeItem parent, const std::string& text, int image, int selectedImage) = 0;
    // Asks the control to keep the children of `parent` sorted.
    virtual void SortChildren(TreeItem parent) = 0;
};

class memofik {
public:
    memofik() = default;
    memofik(memodir* parent, std::string path, NodeFlags flags, SiteTime dateHere, SiteTime dateFar,
            double sizeHere, double sizeFar);
    virtual ~memofik() = default;
    memofik(const memofik&) = delete;
    memofik& operator=(const memofik&) = delete;

    bool IsFolder() const { return (m_flags & NF_FOLDER) != 0; }
    bool Excluded() const { return (m_flags & NF_EXCLUDED_MASK) != 0; }
    bool Imported() const { return (m_flags & NF_IMPORT_MASK) != 0; }
    NodeState State() const { return StateOf(m_flags); }
    void SetState(NodeState state) { m_flags = (m_flags & ~NF_STATE_MASK) | state; }

    // --- virtual operations (a folder overrides each) ---
    virtual bool ForgetFar(bool self, bool respectExclusion);
    virtual bool MarkSynchronized(bool respectExclusion);
    virtual void ComputeStates(bool reverse);
    virtual void ComputeOwnState(bool reverse);
    // Pushes the erasure of the Far side; returns the count of the node's contribution (1 when
    // the node is erased whole). A folder whose children are not all erased cancels its own
    // removal (the entry's node becomes null).
    virtual int ListEraseFar(OperationStack& list, bool includeSelf);
    virtual void AddStatsTo(memodir& parent);
    virtual void SetUpdateMode(UpdateMode mode);
    virtual void SetIgnore(bool on);
    virtual void SetIgnoreByParameters(bool on);
    virtual void SetIgnoreInherited(bool on);
    // Every node below that is not Here, at any depth, takes its NF_IGNORE_PARAMS (and its
    // ".noext" name) from the rules; what is Here was decided by the scan.
    virtual void RecheckIgnoreByParameters(const SiteRules& rules);
    virtual void SetImport(bool on);
    virtual void SetImportInherited(bool on);
    // robots.txt lines for denied paths; returns the number of lines written.
    virtual int WriteRobotsLines(std::string& out, std::size_t prefixLength, bool stripNoext) const;
    // Appends the nodes marked for import (not descending below one, nor into excluded ones).
    virtual void CollectImports(std::vector<memofik*>& out);
    virtual void ListOperations(OperationStack& list);
    // Appends the to-do lines of this node while the text is shorter than `limit`; returns the
    // number of lines written.
    virtual int AppendReport(std::string& text, const SiteRules& rules, std::size_t limit) const;
    virtual void ClearDeny();
    virtual memofik* FindByPath(std::string_view path);

    // Snapshot serialization of the node data (and, for folders, the children).
    virtual void Store(SnapshotWriter& out) const;
    virtual bool Load(SnapshotReader& in);

    // --- non-virtual ---
    void MarkFarUpwards();
    std::string ShortName() const;
    std::string DisplayName() const;
    void ListAncestorOperations(OperationStack& list) const;
    void ReportAncestors(std::string& text, const SiteRules& rules) const;

    // Fields, public as in a record: the model's callers read and set them directly.
    std::string m_path;        // relative to the site root, '/'-separated, "" for the root
    std::string m_linkTarget;  // meaningful only with NF_LINK
    SiteTime m_dateHere = 0;
    SiteTime m_dateFar = 0;
    double m_sizeHere = 0;
    double m_sizeFar = 0;
    NodeFlags m_flags = 0;
    memodir* m_parent = nullptr;  // not owned
};

class memodir : public memofik {
public:
    memodir();  // snapshot reading: no array, NF_FOLDER set
    memodir(int capacity, memodir* parent, std::string path, NodeFlags flags, SiteTime dateHere,
            SiteTime dateFar, double sizeHere, double sizeFar);
    ~memodir() override;

    bool ForgetFar(bool self, bool respectExclusion) override;
    bool MarkSynchronized(bool respectExclusion) override;
    void ComputeStates(bool reverse) override;
    void ComputeOwnState(bool reverse) override;
    int ListEraseFar(OperationStack& list, bool includeSelf) override;
    void AddStatsTo(memodir& parent) override;
    void SetUpdateMode(UpdateMode mode) override;
    void SetIgnore(bool on) override;
    void SetIgnoreByParameters(bool on) override;
    void SetIgnoreInherited(bool on) override;
    void RecheckIgnoreByParameters(const SiteRules& rules) override;
    void SetImport(bool on) override;
    void SetImportInherited(bool on) override;
    int WriteRobotsLines(std::string& out, std::size_t prefixLength, bool stripNoext) const override;
    void CollectImports(std::vector<memofik*>& out) override;
    void ListOperations(OperationStack& list) override;
    int AppendReport(std::string& text, const SiteRules& rules, std::size_t limit) const override;
    void ClearDeny() override;
    memofik* FindByPath(std::string_view path) override;
    void Store(SnapshotWriter& out) const override;
    bool Load(SnapshotReader& in) override;

    // Merges: the template's path is taken as it is ('\' is an ordinary character). A child
    // matches when its key (MergeKey of its path) equals the template's; files are matched only
    // against files and folders only against folders; the first match in child order wins.
    // AddFarFolder compares keys exactly, the other three without regard to letter case. A match
    // receives the template's bits 18-31 by OR (a Local merge also takes the template's path);
    // no match appends a new node with all of the template's flags and zero dates and sizes.
    // Then the Here merges set NF_HERE, size and date Here; the Far merges set NF_FAR, size and
    // date Far and the link target. Returns the matched or new node (owned by this folder).
    memofik* AddLocalFile(memofik& tmpl, bool stripNoext);
    memodir* AddLocalFolder(memofik& tmpl, bool stripNoext);
    memofik* AddFarFile(memofik& tmpl, bool stripNoext);
    memodir* AddFarFolder(memofik& tmpl, bool stripNoext);
    // The child a Far merge of `path` as a folder or as a file would match, or null.
    memofik* FarMatch(const std::string& path, bool folder, bool stripNoext) const;

    void CompactAndRecount();
    void PropagateChange();

    // Optional per-folder index that turns each merge's linear search over the children into a
    // hash lookup, with exactly the same first-match result. A scan turns it on for one folder:
    //
    //     memodir::MergeIndexScope index(folder, rules.m_noext, entries.size());
    //     for (each directory entry) folder.AddLocalFile(tmpl, rules.m_noext);
    //
    // The index is built from the existing children and follows AppendChild, DestroyChild and
    // CompactAndRecount. It serves only merges whose stripNoext equals the scope's (others fall
    // back to the linear search). While it is alive, children's paths must change only through
    // the merges, and the folder must outlive the scope. A second scope on a folder that already
    // has one does nothing.
    //
    // Given the number of entries about to be merged, the scope builds the index only when the
    // folder has, or is about to receive, at least kMergeIndexThreshold children: below that the
    // linear search costs less than filing every child.
    class MergeIndexScope {
    public:
        static constexpr std::size_t kMergeIndexThreshold = 16;
        MergeIndexScope(memodir& folder, bool stripNoext);
        MergeIndexScope(memodir& folder, bool stripNoext, std::size_t incoming);
        ~MergeIndexScope();
        MergeIndexScope(const MergeIndexScope&) = delete;
        MergeIndexScope& operator=(const MergeIndexScope&) = delete;

    private:
        void Build(memodir& folder, bool stripNoext, std::size_t incoming);
        memodir* m_folder = nullptr;  // null when this scope built nothing
    };
    bool HasMergeIndex() const { return m_index != nullptr; }

    // Local scan of the directory of `relativePath` into this folder, recursively.
    void ScanFolder(const std::string& relativePath, const SiteRules& rules);
    // Refreshes (or adds) the one entry `name` of this folder from the local disk.
    void ScanOne(const std::string& name, const SiteRules& rules);

    void AddTreeItems(FolderTreeControl& control);
    memodir* FindByTreeItem(TreeItem item);

    // Puts the children in listing order in place: folders first, then files, each group
    // ascending by path without regard to letter case (stable for equal keys). Null slots go
    // last. Does nothing while a merge index is alive. Returns the number of child folders,
    // which then occupy slots 0 .. result-1. Costs one pass when already in order.
    int SortForDisplay();

    // Appends a child (growing the array as the growth rule says) and takes ownership.
    void AppendChild(std::unique_ptr<memofik> child);
    // Destroys the child in `slot` and leaves the slot null until the next compaction.
    void DestroyChild(int slot);

    int ChildCount() const { return m_childCount; }
    int Capacity() const { return m_capacity; }
    memofik* Child(int slot) const { return m_children[static_cast<std::size_t>(slot)].get(); }

    std::uint32_t m_childrenHere = 0;
    std::uint32_t m_childrenFar = 0;
    std::uint32_t m_foldersHere = 0;
    std::uint32_t m_foldersFar = 0;
    std::uint32_t m_subfolderMark = 0;
    std::uint32_t m_filesHere = 0;
    std::uint32_t m_filesFar = 0;
    // Files below left alone by the last run for a conflict (NF_CONFLICT), for the window's mark.
    std::uint32_t m_conflictsBelow = 0;
    TreeItem m_treeItem = 0;
    TreeItem m_leafItem = 0;

private:
    friend class SnapshotReader;
    struct MergeIndex;
    void Grow();
    // The first child of the given kind whose key equals `key` (linear or indexed).
    memofik* FindMatch(const std::string& key, bool folder, bool exactCase, bool stripNoext) const;
    // The body of the four merges.
    memofik* Merge(memofik& tmpl, bool stripNoext, bool folder, bool far);

    std::unique_ptr<std::unique_ptr<memofik>[]> m_children;
    int m_childCount = 0;
    int m_capacity = 0;
    std::unique_ptr<MergeIndex> m_index;  // only inside a MergeIndexScope
};

// The merge key of a path: every ".lnk" removed wherever it occurs and, with stripNoext, a
// trailing ".noext" removed. Local names keep their letter case on this system, so both
// suffixes are recognised in any letter case. The key is also the node's path on the server.
std::string MergeKey(std::string_view path, bool stripNoext);
// MergeKey(path, stripNoext) == key (or EqualsNoCase of them), without building the key.
bool MergeKeyEquals(std::string_view path, std::string_view key, bool stripNoext, bool exactCase);
// Byte-wise comparison that ignores ASCII letter case (names are UTF-8; other bytes must match).
bool EqualsNoCase(std::string_view a, std::string_view b);

// Absolute local path of a site path below `localRoot`; ".lnk" components are resolved.
std::string LocalPath(std::string_view relativePath, std::string_view localRoot);

}  // namespace orv
