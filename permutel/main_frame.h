#pragma once
// The Permutel window: the view of the one document, the "Fichier", "Affichage" and "?" menus,
// a dockable toolbar with tooltips, and no status bar. Keys files open from the menu, the
// recent-files list, the command line or by being dropped on the window.

#include <QList>
#include <QMainWindow>
#include <QString>

#include "recent_files.h"

class QAction;
class QMenu;
class QToolBar;

namespace orv {

class CPermutelDoc;
class CPermutelView;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);

    // Opens a keys file; a file that cannot be read is reported in a message box and dropped
    // from the recent files. Returns whether it was opened.
    bool OpenDocumentFile(const QString& path);

    CPermutelDoc* Document() const { return m_doc; }
    CPermutelView* View() const { return m_view; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QAction* OpenAction() const { return m_open; }
    QAction* ProcessAction() const { return m_process; }
    QAction* ReopenLastAction() const { return m_reopenLast; }
    QAction* QuitAction() const { return m_quit; }
    QAction* AboutAction() const { return m_about; }
    // One action per listed recent file, newest first (the first entries of the "Fichier" menu's
    // recent-files place).
    QList<QAction*> RecentActions() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void RebuildRecentMenu();
    void UpdateTitle();
    void ChooseAndOpen();
    void ShowAbout();

    CPermutelDoc* m_doc;
    CPermutelView* m_view;
    RecentFiles m_recent;

    QMenu* m_fileMenu = nullptr;
    QAction* m_recentStart = nullptr;  // separator in front of the recent files
    QAction* m_recentEnd = nullptr;    // separator behind them
    QList<QAction*> m_recentActions;
    QAction* m_recentNone = nullptr;
    QToolBar* m_toolBar = nullptr;
    QAction* m_open = nullptr;
    QAction* m_process = nullptr;
    QAction* m_reopenLast = nullptr;
    QAction* m_quit = nullptr;
    QAction* m_about = nullptr;
};

}  // namespace orv
