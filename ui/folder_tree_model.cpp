/*
 * Shows the document's folders to a Qt view as a tree of one column below a single root. Each
 * index carries its folder's address, and a folder without subfolders gets one extra leaf row
 * whose index is that address with the low bit set. FolderCount and Make fill two caches, the row
 * count and the row of each folder, as the view asks. Both caches and indexes hold bare addresses,
 * so Reset or Suspend has to run before a view asks again about a changed or deleted tree.
 */
#include "folder_tree_model.h"

#include <vector>

#include "app_icons.h"
#include "listing_cells.h"
#include "vasko_doc.h"

namespace orv {

namespace {
constexpr int kTextFilesLeaf = 504;
constexpr quintptr kLeafTag = 1;  // memodir objects are aligned, so the low bit is free

// Clears the tag bit; a leaf's index therefore leads to the folder it stands in.
memodir* Untag(quintptr id) {
    return reinterpret_cast<memodir*>(id & ~kLeafTag);
}
}  // namespace

CFolderTreeModel::CFolderTreeModel(CVaskoDoc& doc, QObject* parent)
    : QAbstractItemModel(parent), m_doc(doc) {}

// The caches are emptied between the begin and end calls, so no view can ask in between. A
// document without a root leaves the model suspended and empty.
void CFolderTreeModel::Reset() {
    beginResetModel();
    m_folderCount.clear();
    m_rowOf.clear();
    m_suspended = m_doc.Root() == nullptr;
    endResetModel();
}

void CFolderTreeModel::Suspend() {
    // A repeated call sends no second reset to the views.
    if (m_suspended) return;
    beginResetModel();
    m_folderCount.clear();
    m_rowOf.clear();
    m_suspended = true;
    endResetModel();
}

// Sorts the folder at the first request and remembers the count, so the order behind the row
// numbers is not sorted anew until the caches are cleared.
int CFolderTreeModel::FolderCount(memodir* folder) const {
    auto it = m_folderCount.constFind(folder);
    if (it != m_folderCount.constEnd()) return *it;
    const int count = folder->SortForDisplay();
    m_folderCount.insert(folder, count);
    return count;
}

QModelIndex CFolderTreeModel::Make(int row, memodir* folder, bool leaf) const {
    // Remembers the folder's row so that parent() need not search for it. A leaf is left out, as
    // it shares its folder's address and would overwrite the folder's row with 0.
    if (!leaf) m_rowOf.insert(folder, row);
    return createIndex(row, 0, reinterpret_cast<quintptr>(folder) | (leaf ? kLeafTag : 0));
}

memodir* CFolderTreeModel::FolderOf(const QModelIndex& index) const {
    if (m_suspended || !index.isValid() || index.model() != this) return nullptr;
    return Untag(index.internalId());
}

bool CFolderTreeModel::IsLeaf(const QModelIndex& index) const {
    return index.isValid() && (index.internalId() & kLeafTag) != 0;
}

// Collects the folders upwards, then finds each one's row downwards: for B in A in the root the
// chain is B, A, root, and the walk starts at A. A folder whose topmost parent is not the
// document's root gives an invalid index.
QModelIndex CFolderTreeModel::IndexOf(memodir* folder) {
    if (m_suspended || !folder) return {};
    std::vector<memodir*> chain;
    for (memodir* f = folder; f; f = f->m_parent) chain.push_back(f);
    if (chain.back() != m_doc.Root()) return {};
    QModelIndex index = Make(0, m_doc.Root(), false);
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
        memodir* parentFolder = (*it)->m_parent;
        const int count = FolderCount(parentFolder);
        int row = -1;
        for (int i = 0; i < count; ++i) {
            if (parentFolder->Child(i) == *it) {
                row = i;
                break;
            }
        }
        if (row < 0) return {};
        index = Make(row, *it, false);
    }
    return index;
}

QModelIndex CFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (m_suspended || column != 0 || row < 0) return {};
    if (!parent.isValid()) return row == 0 ? Make(0, m_doc.Root(), false) : QModelIndex();
    if (IsLeaf(parent)) return {};
    memodir* folder = Untag(parent.internalId());
    const int count = FolderCount(folder);
    // An empty folder has exactly one row, the leaf, which carries the folder's own address.
    if (count == 0) return row == 0 ? Make(0, folder, true) : QModelIndex();
    if (row >= count) return {};
    return Make(row, static_cast<memodir*>(folder->Child(row)), false);
}

QModelIndex CFolderTreeModel::parent(const QModelIndex& child) const {
    if (m_suspended || !child.isValid()) return {};
    memodir* folder = Untag(child.internalId());
    // A leaf belongs to the folder whose address it carries, so that folder itself is the parent,
    // not the folder above.
    memodir* owner = IsLeaf(child) ? folder : folder->m_parent;
    if (!owner) return {};
    if (!owner->m_parent) return Make(0, owner, false);
    // The row is already known, because a child's index is built from its parent's index, which
    // Make recorded.
    return Make(m_rowOf.value(owner, 0), owner, false);
}

int CFolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (m_suspended) return 0;
    if (!parent.isValid()) return 1;
    if (parent.column() != 0 || IsLeaf(parent)) return 0;
    const int count = FolderCount(Untag(parent.internalId()));
    // Has to agree with index(): the one row of an empty folder is the leaf.
    return count == 0 ? 1 : count;
}

int CFolderTreeModel::columnCount(const QModelIndex& /*parent*/) const {
    return 1;
}

bool CFolderTreeModel::hasChildren(const QModelIndex& parent) const {
    // A folder always has rows (its folders, or the leaf), so no folder is sorted to say so.
    if (m_suspended) return false;
    return !parent.isValid() || !IsLeaf(parent);
}

QVariant CFolderTreeModel::data(const QModelIndex& index, int role) const {
    memodir* folder = FolderOf(index);
    if (!folder) return {};
    const bool leaf = IsLeaf(index);
    // The leaf of an empty root also has a folder without a parent, so it must be ruled out here.
    const bool root = !leaf && folder->m_parent == nullptr;
    switch (role) {
        case Qt::DisplayRole:
            if (leaf) return QString::fromStdString(LoadText(kTextFilesLeaf));
            if (root) return QString::fromStdString(RootLabel(m_doc.Entry()));
            return QString::fromStdString(folder->DisplayName());
        case Qt::DecorationRole: {
            if (leaf) return StateIcon(kSlotNoState);
            const int slot = root ? RootIconSlot(m_doc.Entry()) : NodeIconSlot(*folder);
            return StateIcon(slot, (folder->m_flags & NF_INCIDENT) != 0, ShowsConflict(*folder));
        }
        case Qt::ToolTipRole:
            if (leaf || !ShowsConflict(*folder)) return {};
            return QString::fromStdString(NameToolTip(*folder, ListRow::Child, m_doc.Entry()));
        default:
            return {};
    }
}

}  // namespace orv
