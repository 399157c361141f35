#pragma once
// The site tree: one node per path of the site, known Here (local folder) and Far (server).
//
// memofik is a file and the base of every node; memodir is a folder and owns its children.
// Behaviour that differs between files and folders is a virtual operation; a folder's version
// usually applies the operation to itself and then to its children, depth first, in order.
// All traversals are plain recursion over the children arrays, in insertion order.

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
    // Pushes the erasure of the Far side; returns the count of the node's contribution.
    virtual int ListEraseFar(OperationStack& list, bool includeSelf);
    virtual void AddStatsTo(memodir& parent);
    virtual void SetUpdateMode(UpdateMode mode);
    virtual void SetIgnore(bool on);
    virtual void SetIgnoreByParameters(bool on);
    virtual void SetIgnoreInherited(bool on);
    virtual void RecheckIgnoreByParameters(const SiteRules& rules);
    virtual void SetImport(bool on);
    virtual void SetImportInherited(bool on);
    // robots.txt lines for denied paths; returns the number of lines written.
    virtual int WriteRobotsLines(std::string& out, std::size_t prefixLength, bool stripNoext) const;
    // Appends the nodes marked for import (not descending below one, nor into excluded ones).
    virtual void CollectImports(std::vector<memofik*>& out);
    virtual void ListOperations(OperationStack& list);
    // Appends the to-do lines of this node; returns the number of lines written.
    virtual int AppendReport(std::string& text, const SiteRules& rules) const;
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
    int AppendReport(std::string& text, const SiteRules& rules) const override;
    void ClearDeny() override;
    memofik* FindByPath(std::string_view path) override;
    void Store(SnapshotWriter& out) const override;
    bool Load(SnapshotReader& in) override;

    // Merges: the template's path has '\' turned into '/' (the template is changed).
    memofik* AddLocalFile(memofik& tmpl, bool stripNoext);
    memodir* AddLocalFolder(memofik& tmpl, bool stripNoext);
    memofik* AddFarFile(memofik& tmpl, bool stripNoext);
    memodir* AddFarFolder(memofik& tmpl, bool stripNoext);

    void CompactAndRecount();
    void PropagateChange();

    // Local scan of the directory of `relativePath` into this folder, recursively.
    void ScanFolder(const std::string& relativePath, const SiteRules& rules);
    // Refreshes (or adds) the one entry `name` of this folder from the local disk.
    void ScanOne(const std::string& name, const SiteRules& rules);

    void AddTreeItems(FolderTreeControl& control);
    memodir* FindByTreeItem(TreeItem item);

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
    TreeItem m_treeItem = 0;
    TreeItem m_leafItem = 0;

private:
    friend class SnapshotReader;
    void Grow();

    std::unique_ptr<std::unique_ptr<memofik>[]> m_children;
    int m_childCount = 0;
    int m_capacity = 0;
};

// Absolute local path of a site path below `localRoot`; ".lnk" components are resolved.
std::string LocalPath(std::string_view relativePath, std::string_view localRoot);

}  // namespace orv
