#pragma once
// CFolderTree's model: the folders of the document's site tree, each row produced from the live
// memodir when asked. A folder's rows are its child folders in listing order, or one leaf row
// ("files") when it has none. Only the folders a view opens are put in order; nothing walks the
// whole tree. Indexes point at the nodes themselves, so the model must be reset (Reset, or
// Suspend while the tree may change) before anything destroys nodes.
// User-interface thread only.

#include <QAbstractItemModel>
#include <QHash>

namespace orv {

class CVaskoDoc;
class memodir;

class CFolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit CFolderTreeModel(CVaskoDoc& doc, QObject* parent = nullptr);

    // Forgets every index and shows the tree as it is now.
    void Reset();
    // While suspended the model is empty and touches no node (a transfer or a refill runs).
    void Suspend();
    bool Suspended() const { return m_suspended; }

    // The folder of an item; for a leaf item, the folder it stands under.
    memodir* FolderOf(const QModelIndex& index) const;
    bool IsLeaf(const QModelIndex& index) const;
    // The item of `folder` (its ancestors are put in order on the way); invalid when suspended.
    QModelIndex IndexOf(memodir* folder);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // Number of child folders, which lead the children once the folder is in order.
    int FolderCount(memodir* folder) const;
    QModelIndex Make(int row, memodir* folder, bool leaf) const;

    CVaskoDoc& m_doc;
    bool m_suspended = true;
    // Per reset: the folders put in order (with their count of child folders) and the row of
    // each folder an index was made for. Pointers only, never node data.
    mutable QHash<const memodir*, int> m_folderCount;
    mutable QHash<const memodir*, int> m_rowOf;
};

}  // namespace orv
