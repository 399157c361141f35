#pragma once
// The open keys file of the window: its table and where processing stands.
//
// Opening a file starts from an empty table: keeping the keys and pairs of an earlier file
// would write that file's pages into the new file's folder. A file that cannot be read leaves
// the document as it was.

#include <QObject>
#include <QString>

#include "catalogue.h"
#include "key_table.h"

namespace orv {

class CPermutelDoc : public QObject {
    Q_OBJECT
public:
    explicit CPermutelDoc(QObject* parent = nullptr);

    // Reads the keys file at `path`; false when it cannot be read (the document is unchanged).
    [[nodiscard]] bool OpenDocument(const QString& path);

    // "Traiter": processes every source pair once; asked again, it only says it was done.
    void Process();

    ProcessStatus Status() const { return m_status; }
    const KeyTable& Table() const { return m_table; }
    // Absolute path of the open keys file; empty for a new document.
    const QString& PathName() const { return m_path; }
    // The file name, or "Perm" for a new document.
    QString Title() const;
    // What the last open dropped beyond the table's limits.
    const LoadResult& LastLoad() const { return m_lastLoad; }
    // The pages that failed in the last processing.
    const CatalogueRun& LastRun() const { return m_lastRun; }

Q_SIGNALS:
    void Changed();

private:
    KeyTable m_table;
    ProcessStatus m_status = ProcessStatus::NoKeys;
    QString m_path;
    LoadResult m_lastLoad;
    CatalogueRun m_lastRun;
};

}  // namespace orv
