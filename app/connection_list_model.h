#pragma once
// The connection manager's list as a model over the dialog's own records: every cell is made
// when the view asks for it, nothing is copied. Nine columns in the report look; the icon looks
// show the first column only, as "server URL/login". User-interface thread only.

#include <QAbstractTableModel>
#include <QIcon>
#include <vector>

#include "connection_entry.h"

namespace orv {

inline constexpr int kManagerColumns = 9;
inline constexpr int kStateColumn = 4;

class ConnectionListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `entries` outlives the model; its first `count` records are listed (the one behind them
    // is the provisional record of a new entry).
    explicit ConnectionListModel(const std::vector<ConnectionEntry>& entries, QObject* parent = nullptr);

    // The records changed as a whole (loaded, an entry appended or discarded).
    void Reset(int count);
    void EntryChanged(int row);
    void SetIconLook(bool on);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QIcon EntryIcon(int image);

private:
    const std::vector<ConnectionEntry>& m_entries;
    int m_count = 0;
    bool m_iconLook = false;
};

}  // namespace orv
