#include "child_frame.h"

#include <QCloseEvent>
#include <QFileInfo>

#include "app_icons.h"
#include "listing_cells.h"
#include "qt_ui_host.h"
#include "vasko_app.h"
#include "vasko_doc.h"
#include "vasko_view.h"

namespace orv {

CChildFrame::CChildFrame(const QString& snapshotPath, QWidget* parent)
    : QMdiSubWindow(parent), m_path(snapshotPath) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The snapshot is <root>/<entry>/plok: the entry's folder names it, its parent is the root.
    const QFileInfo entryFolder(QFileInfo(snapshotPath).absolutePath());
    const QString entryName = entryFolder.fileName();
    const QString root = entryFolder.absolutePath();
    m_host = std::make_unique<QtUiHost>(parent);
    m_doc = std::make_unique<CVaskoDoc>(*m_host, root.toStdString(), entryName.toStdString(),
                                        QFileInfo(snapshotPath).absoluteFilePath().toStdString());
    if (!m_doc->OnOpenDocument()) return;
    m_doc->SetTitle({});
    setWindowTitle(QString::fromStdString(m_doc->Title()));
    setWindowIcon(StateIcon(RootIconSlot(m_doc->Entry())));
    m_view = new CVaskoView(*m_doc, this);
    setWidget(m_view);
}

CChildFrame::~CChildFrame() {
    CloseDocument();
}

void CChildFrame::CloseDocument() {
    // The view reads the document: it goes first.
    if (m_view) {
        setWidget(nullptr);
        delete m_view;
        m_view = nullptr;
    }
    if (!m_doc) return;
    m_doc->OnCloseDocument();
    m_doc.reset();  // may post its close command (reopen) to the frame
    App().SetCommandMode(App().CommandMode());
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    // Never while the document is at work (a transfer dialog is running over it).
    if (m_doc && m_doc->m_busy) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted()) CloseDocument();
}

}  // namespace orv
