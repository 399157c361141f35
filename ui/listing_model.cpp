/*
 * Turns the shown folder and its children into table rows for a Qt view, reading the nodes at the
 * moment of each request. SetFolder fixes the row count inside a model reset, and the view then
 * calls data, which gets its node from NodeOf before it looks at a role. NodeOf is the one place
 * that tests for a busy document and for a stale row, so new code should reach nodes through it.
 * CellsChanged and Retext only signal; the view fetches the new contents itself.
 */
#include "listing_model.h"

#include <QApplication>
#include <QPalette>

#include "app_icons.h"
#include "listing_cells.h"
#include "vasko_doc.h"

namespace orv {

CListingModel::CListingModel(CVaskoDoc& doc, QObject* parent) : QAbstractTableModel(parent), m_doc(doc) {}

bool CListingModel::Busy() const {
    return m_doc.m_busy != 0;
}

void CListingModel::SetFolder(memodir* folder) {
    beginResetModel();
    m_folder = folder;
    // One row more than there are children, for the folder itself: three children give 4 rows, an
    // empty folder gives 1, and null gives 0.
    m_rows = folder ? folder->ChildCount() + 1 : 0;
    endResetModel();
}

memofik* CListingModel::NodeOf(int row) const {
    // The busy test comes first, so that not even ChildCount is called while a transfer runs. An
    // invalid index has row -1 and ends here too.
    if (Busy() || !m_folder || row < 0 || row >= m_rows) return nullptr;
    if (row == 0) return m_folder;
    // Rows are counted when the folder is set; a folder that lost children since shows less.
    return row - 1 < m_folder->ChildCount() ? m_folder->Child(row - 1) : nullptr;
}

void CListingModel::CellsChanged() {
    // With no rows the last index would be row -1, which is not valid, so nothing is signalled.
    if (m_rows > 0) Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, kListColumnCount - 1));
}

void CListingModel::Retext() {
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kListColumnCount - 1);
}

int CListingModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int CListingModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kListColumnCount;
}

QVariant CListingModel::data(const QModelIndex& index, int role) const {
    const memofik* node = NodeOf(index.row());
    if (!node) return {};
    const int column = index.column();
    // NodeOf returned a node, so m_folder is not null here. Only row 0 needs it, to tell a
    // parentless root from an inner folder.
    const ListRow row = index.row() != 0                ? ListRow::Child
                        : m_folder->m_parent == nullptr ? ListRow::ShownRoot
                                                        : ListRow::ShownFolder;
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(CellText(*node, row, column, m_doc.Entry()));
        case Qt::ToolTipRole:
            if (column != COL_NAME) return {};
            return QString::fromStdString(row == ListRow::Child ? NameToolTip(*node, row, m_doc.Entry())
                                                                : CellText(*node, row, column, m_doc.Entry()));
        case Qt::DecorationRole:
            if (column != COL_NAME) return {};
            return StateIcon(RowIconSlot(*node, row, m_doc.Entry()),
                             row == ListRow::Child && (node->m_flags & NF_INCIDENT) != 0,
                             row == ListRow::Child && ShowsConflict(*node));
        case Qt::TextAlignmentRole:
            switch (column) {
                case COL_NAME:
                    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
                case COL_SIZE_FAR:
                case COL_SIZE_HERE:
                    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
                default:
                    return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
            }
        case Qt::ForegroundRole:
            // A node whose transfer failed is shown greyed, as cut.
            if (row == ListRow::Child && (node->m_flags & NF_INCIDENT))
                return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            return {};
        default:
            return {};
    }
}

QVariant CListingModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kListColumnCount) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(LoadText(ColumnHeaderText(section)));
    return {};
}

}  // namespace orv
