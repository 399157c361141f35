#pragma once
// The listing of the shown folder: row 0 is the folder itself, row k its child k-1 in listing
// order. Every cell is computed from the live node when the view asks for it; the model holds
// only the folder pointer and its row count. While the document is busy every cell is empty and
// no node is read, so a transfer may change the tree underneath.
// User-interface thread only.

#include <QAbstractTableModel>

namespace orv {

class CVaskoDoc;
class memodir;
class memofik;

class CListingModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CListingModel(CVaskoDoc& doc, QObject* parent = nullptr);

    // Lists `folder` (already in listing order), or nothing for null.
    void SetFolder(memodir* folder);
    memodir* Folder() const { return m_folder; }
    // The node of a row; null for a row out of range or while the document is busy.
    memofik* NodeOf(int row) const;
    // Repaints every cell from the nodes as they are now (same rows).
    void CellsChanged();
    // Header texts in the current language.
    void Retext();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool Busy() const;

    CVaskoDoc& m_doc;
    memodir* m_folder = nullptr;
    int m_rows = 0;
};

}  // namespace orv
