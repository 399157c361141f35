/*
 * Builds the main window around one document and its view, and routes user actions to them. The
 * open dialog, the recent entries, the reopen button and dropped files all end in
 * OpenDocumentFile(), which loads the file, updates the recent list and reports problems.
 * Processing goes straight from its action to the document. The document's Changed signal brings
 * the window title up to date, and RebuildRecentMenu() must follow each change of the recent list
 * to keep the menu in step.
 */
#include "main_frame.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStyle>
#include <QToolBar>
#include <QUrl>

#include "app_icon.h"
#include "permutel_doc.h"
#include "permutel_texts.h"
#include "permutel_view.h"

using namespace Qt::Literals::StringLiterals;

namespace orv {
namespace {

// Keeps the order of the URLs and skips those that are not local, so a dragged web link alone
// gives an empty list. Null mime data does too.
QStringList LocalFiles(const QMimeData* mime) {
    QStringList files;
    if (mime == nullptr || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) files.append(url.toLocalFile());
    }
    return files;
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent), m_doc(new CPermutelDoc(this)), m_view(new CPermutelView(m_doc, this)) {
    setCentralWidget(m_view);
    setWindowIcon(AppIcon());
    setAcceptDrops(true);
    resize(640, 480);
    m_recent.Load();
    // The order matters: the menus and the toolbar take actions that must exist already, and
    // RebuildRecentMenu() needs the loaded list, the file menu with its end separator, and
    // m_reopenLast.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    RebuildRecentMenu();
    connect(m_doc, &CPermutelDoc::Changed, this, &CMainFrame::UpdateTitle);
    // The signal only covers later changes, so the first title is set by hand.
    UpdateTitle();
}

void CMainFrame::CreateActions() {
    QStyle* s = style();
    m_open = new QAction(s->standardIcon(QStyle::SP_DialogOpenButton), ptext::menu::Open(), this);
    m_open->setObjectName(u"open"_s);
    m_open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_open->setToolTip(ptext::tip::Open());
    connect(m_open, &QAction::triggered, this, &CMainFrame::ChooseAndOpen);

    m_process = new QAction(s->standardIcon(QStyle::SP_MediaPlay), ptext::menu::Process(), this);
    m_process->setObjectName(u"process"_s);
    m_process->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_process->setToolTip(ptext::tip::Process());
    m_process->setStatusTip(ptext::tip::Process());
    connect(m_process, &QAction::triggered, m_doc, &CPermutelDoc::Process);

    m_reopenLast = new QAction(s->standardIcon(QStyle::SP_BrowserReload), ptext::tip::ReopenLast(), this);
    m_reopenLast->setObjectName(u"reopenLast"_s);
    m_reopenLast->setToolTip(ptext::tip::ReopenLast());
    // The list is read at the click, not when the action is made, so the button follows the
    // current first entry.
    connect(m_reopenLast, &QAction::triggered, this, [this] {
        if (!m_recent.Files().isEmpty()) (void)OpenDocumentFile(m_recent.Files().front());
    });

    m_quit = new QAction(s->standardIcon(QStyle::SP_DialogCloseButton), ptext::menu::Quit(), this);
    m_quit->setObjectName(u"quit"_s);
    m_quit->setToolTip(ptext::tip::Quit());
    connect(m_quit, &QAction::triggered, this, &QWidget::close);

    m_about = new QAction(s->standardIcon(QStyle::SP_MessageBoxInformation), ptext::menu::About(), this);
    m_about->setObjectName(u"about"_s);
    m_about->setToolTip(ptext::tip::About());
    connect(m_about, &QAction::triggered, this, &CMainFrame::ShowAbout);

    // A disabled placeholder, put into the file menu only while the recent list is empty.
    m_recentNone = new QAction(ptext::menu::RecentNone(), this);
    m_recentNone->setEnabled(false);
}

void CMainFrame::CreateMenus() {
    m_fileMenu = menuBar()->addMenu(ptext::menu::File());
    m_fileMenu->addAction(m_open);
    m_fileMenu->addAction(m_process);
    // The recent entries go between these two separators, each inserted just before the second.
    m_recentStart = m_fileMenu->addSeparator();
    m_recentEnd = m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_quit);
}

void CMainFrame::CreateToolBar() {
    // The menu text carries an "&" that marks its shortcut letter; a toolbar title would show it
    // as a plain character.
    m_toolBar = new QToolBar(ptext::menu::Toolbar().remove(u'&'), this);
    m_toolBar->setObjectName(u"toolbar"_s);
    m_toolBar->addAction(m_quit);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_reopenLast);
    m_toolBar->addAction(m_open);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_process);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_about);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    // Qt's own action for showing and hiding the toolbar, so its check mark follows the toolbar's
    // state. It needs the toolbar, which is why the View menu is made here rather than in
    // CreateMenus().
    QAction* toggle = m_toolBar->toggleViewAction();
    toggle->setText(ptext::menu::Toolbar());
    menuBar()->addMenu(ptext::menu::View())->addAction(toggle);
    menuBar()->addMenu(ptext::menu::Help())->addAction(m_about);
}

QList<QAction*> CMainFrame::RecentActions() const {
    return m_recentActions;
}

void CMainFrame::RebuildRecentMenu() {
    for (QAction* action : m_recentActions) {
        m_fileMenu->removeAction(action);
        // Deletion is deferred because this can run inside the triggered signal of one of these
        // very actions: choosing a recent file opens it, and opening rebuilds the menu.
        action->deleteLater();
    }
    m_recentActions.clear();
    m_fileMenu->removeAction(m_recentNone);

    const QStringList& files = m_recent.Files();
    if (files.isEmpty()) {
        m_fileMenu->insertAction(m_recentEnd, m_recentNone);
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Each action keeps its own copy of the path, independent of later changes to the list.
        const QString path = files[i];
        auto* action = new QAction(ptext::menu::Recent(static_cast<int>(i + 1), path), this);
        action->setToolTip(path);
        connect(action, &QAction::triggered, this, [this, path] { (void)OpenDocumentFile(path); });
        // Inserting before the same separator each time keeps the list's order: entry 0, numbered
        // 1, stays above entry 1, numbered 2.
        m_fileMenu->insertAction(m_recentEnd, action);
        m_recentActions.append(action);
    }
    m_reopenLast->setEnabled(!files.isEmpty());
}

bool CMainFrame::OpenDocumentFile(const QString& path) {
    if (!m_doc->OpenDocument(path)) {
        // Removed by absolute path, since a path from the command line may be relative. The menu
        // is rebuilt before the modal box appears, so it is already up to date behind it.
        m_recent.Remove(QFileInfo(path).absoluteFilePath());
        RebuildRecentMenu();
        QMessageBox::warning(this, ptext::AppTitle(), ptext::CannotOpen(path));
        return false;
    }
    m_recent.Add(m_doc->PathName());
    RebuildRecentMenu();
    const LoadResult& loaded = m_doc->LastLoad();
    // Dropped keys or pairs only cause a warning; the file stays open and the result is still
    // true.
    if (loaded.keysDropped > 0 || loaded.pairsDropped > 0) {
        QMessageBox::warning(this, ptext::AppTitle(),
                             ptext::KeysDropped(loaded.keysDropped, loaded.pairsDropped));
    }
    return true;
}

void CMainFrame::ChooseAndOpen() {
    // The dialog starts in the open file's folder; with no file open, the empty string leaves the
    // choice to Qt.
    const QString start = m_doc->PathName().isEmpty() ? QString() : QFileInfo(m_doc->PathName()).path();
    const QString path = QFileDialog::getOpenFileName(this, QString(), start, ptext::FileFilter());
    // An empty path means the dialog was cancelled, and the current document stays.
    if (!path.isEmpty()) (void)OpenDocumentFile(path);
}

void CMainFrame::ShowAbout() {
    QMessageBox box(QMessageBox::Information, ptext::AboutTitle(), ptext::AboutText(), QMessageBox::Ok, this);
    // Replaces the standard information icon; 48 is one of the sizes AppIcon() paints.
    box.setIconPixmap(AppIcon().pixmap(48, 48));
    box.exec();
}

void CMainFrame::UpdateTitle() {
    setWindowTitle(m_doc->Title() + u" - "_s + ptext::AppTitle());
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Without this acceptance Qt sends no drop event, so a drag without local files is refused
    // from the start.
    if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    // Copied out of the event now, because its mime data may be gone by the time the queued call
    // runs.
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    // Opened after the drop has finished (a failure shows a modal box), one after the other as
    // if chosen in turn: the last one stays open.
    QMetaObject::invokeMethod(
        this,
        [this, files] {
            for (const QString& file : files) (void)OpenDocumentFile(file);
        },
        Qt::QueuedConnection);
}

}  // namespace orv
