/*
 * Presents connection entries as a read-only table, one row per entry and one column per property.
 * The number of rows is what Reset() was last given, not the size of the vector. Views learn of
 * changes only through the signals sent by Reset(), EntryChanged() and SetIconLook(), so one of
 * these has to follow a change of the data.
 */
#include "connection_list_model.h"

#include "animate_ctrl.h"
#include "connection_rules.h"
#include "dialog_text.h"
#include "listing_cells.h"

namespace orv {

namespace {
constexpr int kFirstColumnTitle = 518;
}  // namespace

ConnectionListModel::ConnectionListModel(const std::vector<ConnectionEntry>& entries, QObject* parent)
    : QAbstractTableModel(parent), m_entries(entries) {}

// `count` must not exceed the number of entries: data() checks rows against it alone before
// indexing the vector. A reset also makes views drop their selection and current row.
void ConnectionListModel::Reset(int count) {
    beginResetModel();
    m_count = count;
    endResetModel();
}

void ConnectionListModel::EntryChanged(int row) {
    Q_EMIT dataChanged(index(row, 0), index(row, kManagerColumns - 1));
}

void ConnectionListModel::SetIconLook(bool on) {
    if (on == m_iconLook) return;
    m_iconLook = on;
    // Only the first column's text depends on the look. An empty table has no last row to name, so
    // nothing is sent.
    if (m_count > 0) Q_EMIT dataChanged(index(0, 0), index(m_count - 1, 0), {Qt::DisplayRole});
}

int ConnectionListModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children; a table must answer 0 for a valid parent.
    return parent.isValid() ? 0 : m_count;
}

int ConnectionListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kManagerColumns;
}

QIcon ConnectionListModel::EntryIcon(int image) {
    EnsureDialogResources();
    // Padded to two digits: image 5 gives entry-05.svg.
    return QIcon(QStringLiteral(":/orvesta/entries/entry-%1.svg").arg(image, 2, 10, QLatin1Char('0')));
}

QVariant ConnectionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_count) return {};
    const ConnectionEntry& e = m_entries[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    if (role == Qt::DecorationRole && column == 0) return EntryIcon(EntryImage(e));
    if (role == Qt::TextAlignmentRole) {
        switch (column) {
            case 0:
            case 2:
                return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            case 5:
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            default:
                return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
        }
    }
    // The tooltip repeats the cell's text, so a value cut off by a narrow column can be read.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (column) {
        case 0:
            // The icon look adds the login, as in "host/user", to tell apart entries on one
            // server.
            return QString::fromStdString(m_iconLook ? e.serverUrl + "/" + e.login : e.serverUrl);
        case 1:
            return QString::fromStdString(e.login);
        case 2:
            return QString::fromStdString(e.localFolder);
        case 3:
            return QString::fromStdString(DateText(e.lastUpdate, CurrentLanguage()));
        case kStateColumn:
            return QString();
        case 5:
            return QString::fromStdString(FormatSize(e.allowedSpace));
        case 6:
            return QString::fromStdString(e.asciiExtensions);
        case 7:
            return QString::fromStdString(e.ignoreExtensions);
        case 8:
            return e.convert ? QStringLiteral("X") : QStringLiteral("-");
        default:
            return {};
    }
}

QVariant ConnectionListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kManagerColumns) return {};
    // Titles are numbered in column order: section 3 takes text 521.
    if (role == Qt::DisplayRole) return DialogText(kFirstColumnTitle + section);
    return {};
}

}  // namespace orv
