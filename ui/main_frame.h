#pragma once
// The multiple-document main window of Orvesta: menus in the current language, the toolbar built
// from the command mode, the status bar, one child window per open entry, and the gadget.
// User-interface thread only.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

#include "menu_sets.h"

class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

namespace orv {

class CBimbaloWnd;
class CChildFrame;
class CVaskoView;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Runs a menu or toolbar command (57601 manager, 776 import infos, 1011 update all, 57665
    // exit, ...) to completion; false when no handler knows it or it is not enabled now.
    // The active view's commands go to it; then the handlers set with SetCommandHandler; then
    // the application's (CVaskoApp::RunAppCommand: manager, reopen, toolbar size, explorer,
    // entries page, help); then the frame's own (exit, close, next window, refresh, status bar,
    // window layout).
    bool RunCommand(int command);
    // Runs `command` later, from the event loop.
    void PostCommand(int command);
    // Opens the entry whose snapshot is `snapshotPath` in a new child window.
    bool OpenDocument(const QString& snapshotPath);
    // Toolbar and menus for a command mode; called through CVaskoApp::SetCommandMode.
    void SetCommandMode(int mode);

    // Commands answered elsewhere besides CVaskoApp::RunAppCommand (about, tips, options,
    // uninstall, ...). A handler replaces the application's and the frame's own for its
    // command; menu items without any handler are shown disabled.
    void SetCommandHandler(int command, std::function<void()> handler);
    bool HasHandler(int command) const;

    // After CVaskoApp::SwitchLanguage (settings "menum" and "menuc" set, both re-captioning
    // flags raised; connected to LanguageSwitched): the shown menu bar is re-captioned at once,
    // the other when it is next shown; the toolbar, the panes and the open views re-text.
    void LanguageChanged();
    // Re-captions the shown menu bar when its flag in CVaskoApp says so, and clears the flag.
    void RecaptionMenus();

    // The gadget window (Part of the start-up and options protocol of the application).
    CBimbaloWnd* CreateGadget();
    void DestroyGadget();
    CBimbaloWnd* Gadget() const;
    QRect ClientAreaBelowToolbar() const;
    void MirrorScreenRect(QRect rect);

    CChildFrame* ActiveChild() const;
    CVaskoView* ActiveView() const;
    std::vector<CChildFrame*> Children() const;
    QMdiArea* MdiArea() const { return m_mdi; }
    QToolBar* ToolBar() const { return m_toolbar; }
    // The toolbar's commands as placed (0 = separator).
    const std::vector<int>& ToolbarCommands() const { return m_placed; }
    int ToolbarIconSize() const;
    MenuBarKind ShownMenuBar() const { return m_shownBar; }

    // The message pane; and pane 1227, the last folder read from a snapshot.
    void ShowPrompt(const QString& text);
    void ShowLastFolderRead(const QString& folder);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildMenuBar(MenuBarKind kind);
    void UpdateMenuStates(QMenu* menu);
    void BuildToolbar();
    void BuildStatusBar();
    void BuildAccelerators();
    bool RunFrameCommand(int command);
    bool IsFrameCommand(int command) const;
    void Refresh();
    void ArrangeIcons();
    void RetextPanes();

    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolbar = nullptr;
    QLabel* m_paneFolder = nullptr;      // 1227
    QLabel* m_paneConnection = nullptr;  // 1226
    QPointer<CBimbaloWnd> m_gadget;
    QPointer<CChildFrame> m_lastChild;
    std::map<int, std::function<void()>> m_handlers;
    std::vector<int> m_placed;
    MenuBarKind m_shownBar = MenuBarKind::NoEntry;
    bool m_barBuilt = false;
    // The toolbar as last built: mode, open documents, size (0 small, 1 large); -1 = never.
    int m_builtMode = -1;
    int m_builtDocuments = -1;
    int m_loadedSize = -1;
};

}  // namespace orv
