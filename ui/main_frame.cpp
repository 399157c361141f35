/*
 * Routes commands from the menus, toolbar and shortcuts to whatever answers them, and keeps those
 * controls in step with the open entries. A control holds just a command number; RunCommand finds
 * its taker, and HasHandler decides with the same tests whether the control is enabled.
 * SetCommandMode picks the menu bar and toolbar from the number of open documents, and the Build
 * methods make them anew from tables. Document windows live in the MDI area, with m_lastChild as
 * fallback when none is current. A busy document blocks closing the frame and refreshing that
 * entry.
 */
#include "main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "app_icons.h"
#include "bimbalo_wnd.h"
#include "child_frame.h"
#include "command_table.h"
#include "listing_cells.h"
#include "transfer_session.h"
#include "vasko_app.h"
#include "vasko_doc.h"
#include "vasko_view.h"

namespace orv {

namespace {

constexpr int kTextMainTitle = 100;
constexpr int kTextPaneFolder = 1227;
constexpr int kTextPaneConnection = 1226;

// The parts of a command's string: the status-bar prompt before the first line break, the
// tooltip after it (none without a line break).
QString PromptOf(int command, Language language) {
    std::string text;
    (void)LoadTextIn(language, command, text);
    // For "Close it\nClose" the cut is at 8: the prompt is the first 8 characters and the tooltip
    // starts at 9, past the line break.
    const auto cut = text.find('\n');
    return QString::fromStdString(cut == std::string::npos ? text : text.substr(0, cut));
}

QString TooltipOf(int command) {
    const std::string text = LoadText(command);
    const auto cut = text.find('\n');
    return cut == std::string::npos ? QString() : QString::fromStdString(text.substr(cut + 1));
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainFrame"));
    // A maximized entry window adds " - [entry]" to this title by itself.
    setWindowTitle(QString::fromStdString(LoadText(kTextMainTitle)));
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_mdi);
    // Qt also sends this signal with null when no window is active. The cast then gives null and
    // m_lastChild keeps its value, which ActiveChild relies on.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        if (auto* child = qobject_cast<CChildFrame*>(w); child && child->View()) {
            m_lastChild = child;
            child->View()->Activated();
        }
    });

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    // The action that would hide the toolbar is itself hidden, so that it is not offered in a menu
    // of the main window.
    m_toolbar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    BuildStatusBar();
    BuildAccelerators();
    // Connected after BuildStatusBar, because LanguageChanged goes through RetextPanes, which uses
    // both pane labels without a null test.
    connect(&App(), &CVaskoApp::LanguageSwitched, this, &CMainFrame::LanguageChanged);
    connect(&App(), &CVaskoApp::PaletteChanged, this, [this] {
        for (CChildFrame* child : Children()) child->View()->ApplyModeColours();
    });
    // The first call builds both bars, since m_barBuilt is false and the remembered toolbar values
    // are -1. With no document open the 1 is replaced by kModeNoDocument.
    SetCommandMode(1);

    // The pointer, for the gadget's eyes (the frame's message filter of old).
    auto* pointer = new QTimer(this);
    pointer->setInterval(50);
    connect(pointer, &QTimer::timeout, this, [this] {
        if (m_gadget && m_gadget->isVisible()) m_gadget->MousePosition(QCursor::pos());
    });
    pointer->start();
}

// The gadget goes before the children, and the application lets go of the frame last. That pointer
// is cleared only if it still names this frame, so another frame registered meanwhile stays. The
// children come from findChildren and not Children(), which would leave out a window without a
// view.
CMainFrame::~CMainFrame() {
    DestroyGadget();
    // Children own documents that call back into the frame while they close: close them while
    // the frame is whole.
    for (CChildFrame* child : findChildren<CChildFrame*>()) delete child;
    if (CVaskoApp* app = CVaskoApp::Instance(); app && app->MainFrame() == this) app->SetMainFrame(nullptr);
}

// --- commands ---

void CMainFrame::SetCommandHandler(int command, std::function<void()> handler) {
    // An empty function removes the entry, after which the command falls back to the application's
    // or the frame's own answer, if there is one.
    if (handler)
        m_handlers[command] = std::move(handler);
    else
        m_handlers.erase(command);
    // Only the toolbar is updated here; a menu works out its states again in UpdateMenuStates
    // whenever it is about to open.
    for (QAction* action : m_toolbar->actions())
        if (!action->isSeparator()) action->setEnabled(HasHandler(action->data().toInt()));
}

// Must list the same commands as the switch in RunFrameCommand. One missing here would work but be
// shown disabled; one missing there would be shown enabled and do nothing.
bool CMainFrame::IsFrameCommand(int command) const {
    switch (command) {
        case cmd::kExit:
        case cmd::kClose:
        case cmd::kNextWindow:
        case cmd::kRefresh:
        case cmd::kStatusBar:
        case cmd::kCascade:
        case cmd::kTile:
        case cmd::kArrangeIcons:
            return true;
        default:
            return false;
    }
}

namespace {
// The commands CVaskoApp::RunAppCommand answers.
bool IsAppCommand(int command) {
    // RunCommand passes only these numbers to RunAppCommand, so a command added there must be
    // added here as well.
    switch (command) {
        case cmd::kManager:
        case cmd::kReopen:
        case cmd::kToolbarSize:
        case cmd::kExplorer:
        case cmd::kBrowser:
        case cmd::kHelp:
            return true;
        default:
            return false;
    }
}
}  // namespace

// Tells whether a command has a taker, not whether it can run now: kClose counts even with no
// window open, and RunCommand then returns false.
bool CMainFrame::HasHandler(int command) const {
    return CVaskoView::IsViewCommand(command) || m_handlers.count(command) != 0 || IsAppCommand(command) ||
           IsFrameCommand(command);
}

bool CMainFrame::RunCommand(int command) {
    // A view command ends in this branch in either case. Without an active view it returns false
    // and is not offered to m_handlers, so a handler set for such a number is not reached.
    if (CVaskoView::IsViewCommand(command)) {
        CVaskoView* view = ActiveView();
        return view && view->RunCommand(command);
    }
    if (auto it = m_handlers.find(command); it != m_handlers.end()) {
        const auto handler = it->second;  // the handler may replace itself
        handler();
        return true;
    }
    if (IsAppCommand(command)) return App().RunAppCommand(command);
    return RunFrameCommand(command);
}

void CMainFrame::PostCommand(int command) {
    // The frame is the timer's context object, so a command still waiting when the frame is
    // destroyed is dropped instead of running on a dead pointer.
    QTimer::singleShot(0, this, [this, command] { (void)RunCommand(command); });
}

bool CMainFrame::RunFrameCommand(int command) {
    CChildFrame* child = ActiveChild();
    switch (command) {
        case cmd::kExit:
            // closeEvent may refuse this while a document is busy. True means that the command was
            // taken, not that the window has gone.
            close();
            return true;
        case cmd::kClose:
            if (!child) return false;
            child->close();
            return true;
        case cmd::kNextWindow:
            m_mdi->activateNextSubWindow();
            return true;
        case cmd::kRefresh:
            if (!child) return false;
            // Refresh does nothing for a busy document, yet the command still counts as run.
            Refresh();
            return true;
        case cmd::kStatusBar:
            statusBar()->setVisible(!statusBar()->isVisible());
            return true;
        case cmd::kCascade:
            m_mdi->cascadeSubWindows();
            return true;
        case cmd::kTile:
            m_mdi->tileSubWindows();
            return true;
        case cmd::kArrangeIcons:
            ArrangeIcons();
            return true;
        default:
            return false;
    }
}

// The document is closed and opened again by command 733 (the manager, confirming itself on the
// entry named by doss_nom), which the document posts when it goes away.
void CMainFrame::Refresh() {
    CChildFrame* child = ActiveChild();
    CVaskoDoc* doc = child ? child->Document() : nullptr;
    if (!doc || doc->m_busy) return;
    // The name and the reopen request are set before the window is closed, as the document must
    // not be used after that.
    App().m_settings.dossNom = QString::fromStdString(doc->Entry().name);
    doc->PrepareReopen();
    child->close();
}

void CMainFrame::ArrangeIcons() {
    // Minimised windows in a row along the bottom of the area.
    int x = 0;
    // x grows by the width of each minimised window: two of 160 pixels stand at 0 and 160. Other
    // windows are passed over and take no space.
    for (QMdiSubWindow* w : m_mdi->subWindowList()) {
        if (!w->isMinimized()) continue;
        w->move(x, m_mdi->viewport()->height() - w->height());
        x += w->width();
    }
}

bool CMainFrame::OpenDocument(const QString& snapshotPath) {
    auto* child = new CChildFrame(snapshotPath, this);
    if (!child->Opened()) {
        // Deleted before the mode is set again, so that the bars are chosen with the failed window
        // already gone.
        delete child;
        SetCommandMode(App().CommandMode());
        return false;
    }
    m_mdi->addSubWindow(child);
    // Set before the window is shown, so that ActiveChild already finds it if a command comes in
    // while the area has no current window.
    m_lastChild = child;
    child->showMaximized();
    child->View()->InitialUpdate();
    m_mdi->setActiveSubWindow(child);
    // Called directly as well as from the activation signal, which is not sent again for a window
    // that is already active. Activated may therefore run more than once for one opening.
    child->View()->Activated();
    return true;
}

CChildFrame* CMainFrame::ActiveChild() const {
    if (auto* child = qobject_cast<CChildFrame*>(m_mdi->currentSubWindow())) return child;
    // Without an active window (an unattended run is never shown) the last one opened.
    if (m_lastChild && m_lastChild->View()) return m_lastChild;
    // Last resort: the list is in creation order by default, so back() is the newest window that
    // has a view.
    const auto children = Children();
    return children.empty() ? nullptr : children.back();
}

CVaskoView* CMainFrame::ActiveView() const {
    CChildFrame* child = ActiveChild();
    return child ? child->View() : nullptr;
}

// Windows without a view are left out, which is why callers use View() on the results without a
// null test.
std::vector<CChildFrame*> CMainFrame::Children() const {
    std::vector<CChildFrame*> out;
    for (QMdiSubWindow* w : m_mdi->subWindowList())
        if (auto* child = qobject_cast<CChildFrame*>(w); child && child->View()) out.push_back(child);
    return out;
}

// --- command mode: menus and toolbar ---

void CMainFrame::SetCommandMode(int mode) {
    const int documents = CVaskoDoc::DocumentsOpen();
    // The count of open documents overrides the caller: with none open, any mode passed in becomes
    // kModeNoDocument.
    if (documents == 0) mode = kModeNoDocument;
    const MenuBarKind bar = documents == 0 ? MenuBarKind::NoEntry : MenuBarKind::Entry;
    if (!m_barBuilt || bar != m_shownBar)
        BuildMenuBar(bar);
    else
        RecaptionMenus();
    const int wanted = App().m_settings.barre != 0 ? 1 : 0;
    // The toolbar is rebuilt only when the mode, the document count or the size differs from the
    // last build. A language change alters none of them, so LanguageChanged calls BuildToolbar
    // itself.
    if (mode == m_builtMode && documents == m_builtDocuments && wanted == m_loadedSize) return;
    m_builtMode = mode;
    m_builtDocuments = documents;
    m_loadedSize = wanted;
    App().m_toolbarSizeBuilt = wanted;
    m_placed = ToolbarLayout(mode, documents, App().m_settings.hManage != 0);
    BuildToolbar();
    if (m_gadget) m_gadget->Place();
}

int CMainFrame::ToolbarIconSize() const {
    return m_loadedSize == 1 ? 32 : 16;
}

void CMainFrame::BuildToolbar() {
    // clear() leaves the old actions alive: they go too.
    const QList<QAction*> old = m_toolbar->actions();
    m_toolbar->clear();
    qDeleteAll(old);
    m_toolbar->setIconSize(QSize(ToolbarIconSize(), ToolbarIconSize()));
    // Works from the stored m_placed, so the toolbar can be made again in another language without
    // a new layout.
    for (int command : m_placed) {
        if (command == 0) {
            m_toolbar->addSeparator();
            continue;
        }
        QAction* action = m_toolbar->addAction(CommandIcon(command), TooltipOf(command));
        action->setToolTip(TooltipOf(command));
        action->setStatusTip(PromptOf(command, CurrentLanguage()));
        // SetCommandHandler reads this number back to enable or disable the button.
        action->setData(command);
        action->setObjectName(QStringLiteral("command%1").arg(command));
        action->setEnabled(HasHandler(command));
        connect(action, &QAction::triggered, this, [this, command] { (void)RunCommand(command); });
    }
}

void CMainFrame::BuildMenuBar(MenuBarKind kind) {
    // The bar's language comes from its own menu setting and not from CurrentLanguage(), which the
    // toolbar prompts use.
    const Language language = MenuLanguage(kind, App().m_settings.menum, App().m_settings.menuc);
    QMenuBar* bar = menuBar();
    bar->clear();
    for (const PopupDef& popup : MenuBarDef(kind, language)) {
        std::string caption;
        (void)LoadTextIn(language, popup.captionId, caption);
        QMenu* menu = bar->addMenu(QString::fromStdString(caption));
        for (const MenuItemDef& item : popup.items) {
            std::string text;
            (void)LoadTextIn(language, item.textId, text);
            QAction* action = menu->addAction(QString::fromStdString(text));
            action->setData(item.command);
            action->setStatusTip(PromptOf(item.command, language));
            const int command = item.command;
            if (command == cmd::kStatusBar) action->setCheckable(true);
            connect(action, &QAction::triggered, this, [this, command] { (void)RunCommand(command); });
        }
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenuStates(menu); });
        // Also done once now, so that the states are right before the menu is first opened.
        UpdateMenuStates(menu);
    }
    // Only the flag of the bar just built is cleared; the other bar's flag stays up until that bar
    // is built.
    m_shownBar = kind;
    m_barBuilt = true;
    (kind == MenuBarKind::NoEntry ? App().m_recaptionNoEntryBar : App().m_recaptionEntryBar) = false;
}

void CMainFrame::UpdateMenuStates(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        const int command = action->data().toInt();
        action->setEnabled(HasHandler(command));
        // A click flips the check mark by itself, so it is set again from the real visibility of
        // the status bar.
        if (command == cmd::kStatusBar) action->setChecked(statusBar()->isVisible());
    }
}

// Builds the shown bar again only if its flag is up. After a language switch with an entry open,
// the entry bar is rebuilt here; the other is built by SetCommandMode when the last entry closes,
// in the new language.
void CMainFrame::RecaptionMenus() {
    const bool pending =
        m_shownBar == MenuBarKind::NoEntry ? App().m_recaptionNoEntryBar : App().m_recaptionEntryBar;
    if (pending) BuildMenuBar(m_shownBar);
}

void CMainFrame::LanguageChanged() {
    // With an entry window maximized the title is Qt's composition; it takes the new one later.
    if (Children().empty()) setWindowTitle(QString::fromStdString(LoadText(kTextMainTitle)));
    RecaptionMenus();
    BuildToolbar();
    RetextPanes();
    for (CChildFrame* child : Children()) child->View()->Retext();
    // The bar not shown now is re-captioned at the first idle moment it is shown.
    QTimer::singleShot(0, this, [this] { RecaptionMenus(); });
}

// --- status bar and accelerators ---

void CMainFrame::BuildStatusBar() {
    m_paneFolder = new QLabel(this);
    m_paneFolder->setObjectName(QStringLiteral("pane1227"));
    m_paneConnection = new QLabel(this);
    m_paneConnection->setObjectName(QStringLiteral("pane1226"));
    m_paneConnection->setAlignment(Qt::AlignCenter);
    for (QLabel* pane : {m_paneFolder, m_paneConnection}) pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar()->addPermanentWidget(m_paneFolder);
    statusBar()->addPermanentWidget(m_paneConnection);
    RetextPanes();
    // The connected indicator of the internet layer, read a few times a second.
    auto* poll = new QTimer(this);
    poll->setInterval(300);
    connect(poll, &QTimer::timeout, this,
            [this] { m_paneConnection->setEnabled(CTransferSession::Connected()); });
    poll->start();
    // Greyed until the first poll, at most about a third of a second after the event loop starts.
    m_paneConnection->setEnabled(false);
}

void CMainFrame::RetextPanes() {
    // Each pane is as wide as the text of its number.
    const QFontMetrics fm = fontMetrics();
    // Only the width is taken from this text, so a folder name already shown survives a language
    // change. A text 92 pixels wide gives a minimum of 100, and a longer name may widen the pane.
    m_paneFolder->setMinimumWidth(fm.horizontalAdvance(QString::fromStdString(LoadText(kTextPaneFolder))) +
                                  8);
    m_paneConnection->setText(QString::fromStdString(LoadText(kTextPaneConnection)));
    m_paneConnection->setMinimumWidth(fm.horizontalAdvance(m_paneConnection->text()) + 12);
}

void CMainFrame::ShowPrompt(const QString& text) {
    // Without a timeout the message stays until another replaces it or it is cleared.
    statusBar()->showMessage(text);
}

void CMainFrame::ShowLastFolderRead(const QString& folder) {
    m_paneFolder->setText(folder);
}

void CMainFrame::BuildAccelerators() {
    struct Key {
        QKeySequence keys;
        int command;
    };
    const Key keys[] = {{QKeySequence(Qt::CTRL | Qt::Key_A), cmd::kSelectAll},
                        {QKeySequence(Qt::CTRL | Qt::Key_O), cmd::kManager},
                        {QKeySequence(Qt::Key_F5), cmd::kRefresh},
                        {QKeySequence(Qt::Key_F7), cmd::kUpdateAll}};
    // The shortcuts belong to actions of the frame itself, so rebuilding the menus does not remove
    // them. They are not disabled along with the menu items; RunCommand returns false when a
    // command has no taker.
    for (const Key& k : keys) {
        auto* action = new QAction(this);
        action->setShortcut(k.keys);
        const int command = k.command;
        connect(action, &QAction::triggered, this, [this, command] { (void)RunCommand(command); });
        addAction(action);
    }
    // Next and previous pane: with two panes both go to the other one.
    auto* panes = new QAction(this);
    panes->setShortcuts({QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)});
    connect(panes, &QAction::triggered, this, [this] {
        if (CVaskoView* view = ActiveView()) view->FocusOtherPane();
    });
    addAction(panes);
}

// --- gadget ---

CBimbaloWnd* CMainFrame::CreateGadget() {
    // A second call returns the existing gadget. The QPointer turns null if the gadget was
    // destroyed elsewhere, and a new one is then made.
    if (!m_gadget) {
        m_gadget = new CBimbaloWnd(*this);
        m_gadget->show();
        m_gadget->Place();
        App().SetGadget(m_gadget);
    }
    return m_gadget;
}

void CMainFrame::DestroyGadget() {
    // Deleting null does nothing, so this may run twice, as it does when closeEvent is followed by
    // the destructor.
    delete m_gadget.data();
    if (CVaskoApp* app = CVaskoApp::Instance()) app->SetGadget(nullptr);
}

CBimbaloWnd* CMainFrame::Gadget() const {
    return m_gadget.data();
}

QRect CMainFrame::ClientAreaBelowToolbar() const {
    // In the frame's coordinates: the central widget takes the space that the menu, toolbar and
    // status bar leave.
    return m_mdi->geometry();
}

void CMainFrame::MirrorScreenRect(QRect rect) {
    // The orv:: prefix is needed because this method hides the free function of the same name.
    orv::MirrorScreenRect(*const_cast<CMainFrame*>(this), rect);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Every listed window is checked before anything is closed: with three entries and the third
    // busy, the first two stay open and the gadget is kept.
    for (CChildFrame* child : Children()) {
        if (child->Document() && child->Document()->m_busy) {
            event->ignore();
            return;
        }
    }
    DestroyGadget();
    m_mdi->closeAllSubWindows();
    QMainWindow::closeEvent(event);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (m_gadget) m_gadget->Place();
}

}  // namespace orv
