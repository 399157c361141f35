#pragma once
// The multiple-document main window of Orvesta: menus in the current language, the toolbar built
// from the command mode, the status bar, one child window per open entry.
// User-interface thread only.

#include <QMainWindow>

namespace orv {

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Runs a menu or toolbar command (57601 manager, 776 import infos, 1011 update all, 57665
    // exit, ...) to completion; false when no handler knows it or it is not enabled now.
    bool RunCommand(int command);
    // Runs `command` later, from the event loop.
    void PostCommand(int command);
    // Opens the entry whose snapshot is `snapshotPath` in a new child window.
    bool OpenDocument(const QString& snapshotPath);
    // Toolbar and menus for a command mode; called through CVaskoApp::SetCommandMode.
    void SetCommandMode(int mode);
};

}  // namespace orv
