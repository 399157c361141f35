/*
 * Holds the open keys file and takes it through its states: a successful open replaces the table,
 * path and load result together and goes back to Loaded, Process() moves on from there, and both
 * then emit Changed so that the window can show the new state.
 */
#include "permutel_doc.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

#include "permutel_texts.h"

namespace orv {

CPermutelDoc::CPermutelDoc(QObject* parent) : QObject(parent) {}

bool CPermutelDoc::OpenDocument(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    KeyTable table;
    const LoadResult loaded = table.Load(QFile::encodeName(absolute).toStdString(), KeyDialect::Permutel);
    if (!loaded.opened) return false;
    m_table = std::move(table);
    m_path = absolute;
    m_lastLoad = loaded;
    m_lastRun = {};
    m_status = ProcessStatus::Loaded;
    Q_EMIT Changed();
    return true;
}

void CPermutelDoc::Process() {
    if (m_table.KeyCount() == 0) {
        m_status = ProcessStatus::NoKeys;
    } else if (m_status == ProcessStatus::Processed) {
        m_status = ProcessStatus::AlreadyProcessed;
    } else if (m_status == ProcessStatus::Loaded) {
        // AlreadyProcessed and AccessError match no branch: with keys in the table, asking again
        // leaves the state as it is, and only OpenDocument() leads back to Loaded.
        m_lastRun = ProcessCatalogue(m_table, QFile::encodeName(m_path).toStdString());
        m_status = m_lastRun.ok() ? ProcessStatus::Processed : ProcessStatus::AccessError;
    }
    Q_EMIT Changed();
}

QString CPermutelDoc::Title() const {
    return m_path.isEmpty() ? ptext::DefaultDocName() : QFileInfo(m_path).fileName();
}

}  // namespace orv
