// The commands of the comparison window that work on the document: update, erase the Web
// contents, read listings, the dangerous (reverse) mode, the to-do text, the robots resets and
// robots.txt files; and the display commands (aspect, select all, parent folder).
#include <QApplication>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTreeView>
#include <string>

#include "command_table.h"
#include "confirm_word_dlg.h"
#include "folder_tree_model.h"
#include "listing_cells.h"
#include "listing_model.h"
#include "main_frame.h"
#include "message_dlg.h"
#include "robots_file.h"
#include "texts.h"
#include "vasko_app.h"
#include "vasko_doc.h"
#include "vasko_view.h"

namespace orv {

namespace {
constexpr int kTextTooBig = 107;
constexpr int kTextTooBigSizes = 1992;
constexpr int kTextConfirmUpload = 113;
constexpr int kTextSynchronized = 118;
constexpr int kTextConfirmDownload = 119;
constexpr int kTextConfirmErase = 123;
constexpr int kTextConfirmGetDir = 1157;
constexpr int kTextWarnReverse = 698;
// Counted in QString characters after the line ends are shortened, not in bytes of the report.
constexpr int kTodoLimit = 65536;

}  // namespace

// This list and the switch in RunCommand name the same commands and must change together. A
// command listed here alone would be claimed by the view and then fall to RunCommand's default,
// which returns false.
bool CVaskoView::IsViewCommand(int command) {
    switch (command) {
        case cmd::kUpdateAll:
        case cmd::kDownloadSite:
        case cmd::kEraseWeb:
        case cmd::kImportListing:
        case cmd::kImportInfos:
        case cmd::kTodo:
        case cmd::kBackToListing:
        case cmd::kDangerOn:
        case cmd::kDangerOff:
        case cmd::kResetDenies:
        case cmd::kRobotsGlobal:
        case cmd::kRobotsFolder:
        case cmd::kAspect:
        case cmd::kSelectAll:
        case cmd::kDeselectAll:
        case cmd::kParentFolder:
            return true;
        default:
            return false;
    }
}

bool CVaskoView::RunCommand(int command) {
    // The handlers below use Root() without testing it, so this line is their null check. The busy
    // test matters because events still run during a transfer, and a second command could
    // otherwise start in the middle of the first.
    if (m_doc.m_busy || !m_doc.Root()) return false;
    switch (command) {
        case cmd::kUpdateAll:
        case cmd::kDownloadSite:
            UpdateAll();
            return true;  // the direction comes from the mode
        case cmd::kEraseWeb:
            EraseWeb();
            return true;
        case cmd::kImportListing:
            ImportListing();
            return true;
        case cmd::kImportInfos:
            ImportInfos();
            return true;
        case cmd::kTodo:
            ShowTodo();
            return true;
        case cmd::kBackToListing:
            ReturnToListing();
            return true;
        case cmd::kDangerOn:
            DangerOn();
            return true;
        case cmd::kDangerOff:
            DangerOff();
            return true;
        case cmd::kResetDenies:
            ResetDenies();
            return true;
        case cmd::kRobotsGlobal:
            WriteRobots(m_doc.Root());
            return true;
        case cmd::kRobotsFolder:
            // With no current folder this does the same as the global command.
            WriteRobots(m_doc.m_currentFolder ? m_doc.m_currentFolder : m_doc.Root());
            return true;
        case cmd::kAspect:
            CycleAspect();
            return true;
        case cmd::kSelectAll:
            SelectAll();
            return true;
        case cmd::kDeselectAll:
            DeselectAll();
            return true;
        case cmd::kParentFolder:
            ParentFolder();
            return true;
        default:
            return false;
    }
}

// While the document works, the panes show nothing and read no node: a transfer may destroy
// nodes, and the transfer dialog's loop keeps painting the window.
void CVaskoView::BeginBusy() {
    // A flag, not a counter: the first EndBusy clears it, so these pairs must not be nested.
    m_doc.m_busy = 1;
    m_folders->Suspend();
    ListView()->viewport()->update();
}

void CVaskoView::EndBusy() {
    // Commands are accepted again from here, but the folder model stays suspended until the
    // caller's Refill.
    m_doc.m_busy = 0;
}

void CVaskoView::Refill() {
    FillTree(m_doc.m_currentFolder);
}

// Returns false when the size check, the person or the TooMany outcome stops the update; having
// nothing to do counts as success. It never refills the panes, so the caller must do that whatever
// the result.
bool CVaskoView::UpdateNodes(const std::vector<memofik*>& nodes) {
    memodir* root = m_doc.Root();
    // The size of the whole site is tested even when only a few nodes are to be updated. A size
    // equal to the allowed space passes.
    if (root->m_sizeHere > m_doc.Entry().allowedSpace) {
        // With both sizes, the person knows how much to remove or what to allow.
        const auto grouped = [](double bytes) { return FormatThousands(std::to_string(static_cast<long long>(bytes))); };
        const std::string sizes = FormatText(FormatText(LoadText(kTextTooBigSizes), grouped(root->m_sizeHere)),
                                             grouped(m_doc.Entry().allowedSpace));
        ShowMessage(QString::fromStdString(LoadText(kTextTooBig) + '\n' + sizes), this);
        return false;
    }
    // An unattended run skips only the question; the size limit above still holds for it.
    if (!App().Unattended()) {
        // Either condition is enough for a download: with m_reverse 0 and an imported root, the
        // person is asked for DOWNLOAD, not UPLOAD.
        const bool download = m_doc.m_reverse != 0 || root->Imported();
        const bool confirmed = download ? Confirm(kTextConfirmDownload, QStringLiteral("DOWNLOAD"), this)
                                        : Confirm(kTextConfirmUpload, QStringLiteral("UPLOAD"), this);
        if (!confirmed) return false;
    }
    BeginBusy();
    const RunOutcome outcome = m_doc.UpdateSelection(static_cast<int>(nodes.size()), nodes.data());
    // With nothing to do no transfer runs; the refresh and the save still happen.
    if (outcome == RunOutcome::NothingToDo) (void)m_doc.RefreshAndSave();
    EndBusy();
    if (outcome == RunOutcome::NothingToDo && !App().Unattended()) {
        if (CMainFrame* frame = App().MainFrame())
            frame->ShowPrompt(
                QString::fromStdString(FormatText(LoadText(kTextSynchronized), m_doc.Entry().localFolder)));
    }
    return outcome != RunOutcome::TooMany;
}

void CVaskoView::UpdateAll() {
    memofik* root = m_doc.Root();
    (void)UpdateNodes({root});
    Refill();
}

void CVaskoView::LeaveReverse() {
    // Refresh runs only when the flag really changes. The panes are not rebuilt here, so each
    // caller follows with Refill.
    if (m_doc.m_reverse == 0) return;
    m_doc.m_reverse = 0;
    m_doc.Refresh();
}

void CVaskoView::EraseWeb() {
    // An empty root ends the command before any question is asked.
    if (m_doc.Root()->ChildCount() == 0) return;
    // Asked also in an unattended run, where it is never confirmed.
    if (!Confirm(kTextConfirmErase, QStringLiteral("ERASE"), this)) return;
    BeginBusy();
    (void)m_doc.EraseFarContents();
    EndBusy();
    m_doc.m_treeShown = 0;
    SetMode(kModeNormal);
    // The panes are still suspended after EndBusy, so this refresh can run before Refill makes
    // them read the tree again.
    LeaveReverse();
    Refill();
    ApplyModeColours();
}

void CVaskoView::ShowTodo(const std::vector<memofik*>& nodes) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_savedMode = m_mode;
    SetMode(kModeTodo);
    std::vector<memofik*> roots = nodes;
    // No nodes means the whole site, as when the command comes from RunCommand.
    if (roots.empty()) roots.push_back(m_doc.Root());
    std::string text;
    m_doc.BuildReport(text, roots.data(), static_cast<int>(roots.size()));
    QString shown = QString::fromStdString(text);
    // Done before the cut below, so each line end takes one character of the limit instead of two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_todo->setPlainText(shown.left(kTodoLimit));
    m_todo->setEnabled(true);
    m_stack->setCurrentWidget(m_todo);
    m_textShown = true;
    // Qt keeps override cursors on a stack, so every path out of this function must restore once,
    // or the wait cursor stays.
    QApplication::restoreOverrideCursor();
}

void CVaskoView::ReturnToListing() {
    SetMode(m_savedMode);
    m_todo->clear();
    m_todo->setEnabled(false);
    m_textShown = false;
    // ListView() is asked now rather than remembered, so the look currently set is the one that
    // returns.
    m_stack->setCurrentWidget(ListView());
}

void CVaskoView::ImportListing() {
    if (!Confirm(kTextConfirmGetDir, QStringLiteral("GETDIR"), this)) return;
    BeginBusy();
    // RunInfo takes the address of a memofik pointer, and a memodir** does not convert to that,
    // hence the local variable of the base type.
    memofik* root = m_doc.Root();
    (void)m_doc.RunInfo(1, &root);
    (void)m_doc.RefreshAndSave();
    EndBusy();
    SetMode(kModeNormal);
    LeaveReverse();
    Refill();
    ApplyModeColours();
}

// Unlike ImportListing, this leaves the mode and the reverse flag as they are, and an unattended
// run goes ahead without the question.
void CVaskoView::ImportInfos() {
    if (!App().Unattended() && !Confirm(kTextConfirmGetDir, QStringLiteral("GETDIR"), this)) return;
    BeginBusy();
    (void)m_doc.ImportAll();
    (void)m_doc.RefreshAndSave();
    EndBusy();
    Refill();
}

void CVaskoView::DangerOn() {
    SetMode(kModeDangerous);
    // When the document is already reversed, the refresh and refill are spared; the mode and
    // colours are set anyway.
    if (m_doc.m_reverse == 0) {
        m_doc.m_reverse = 1;
        m_doc.Refresh();
        Refill();
    }
    ApplyModeColours();
    // The mode is already in force when this appears, so it informs and does not ask.
    if (App().m_settings.selAllOpt != 0) ShowMessageId(kTextWarnReverse, this);
}

void CVaskoView::DangerOff() {
    SetMode(kModeNormal);
    // LeaveReverse tests the flag itself; the test here also spares the Refill when nothing
    // changed.
    if (m_doc.m_reverse != 0) {
        LeaveReverse();
        Refill();
    }
    ApplyModeColours();
}

void CVaskoView::WriteRobots(memodir* folder) {
    BeginBusy();
    const RobotsOutcome outcome = GenerateRobots(m_doc, *folder);
    EndBusy();
    // Shown after EndBusy but before Refill, so the panes are still empty behind the message.
    // Refill follows for every outcome, since BeginBusy suspended them.
    if (outcome == RobotsOutcome::NotManaged) ShowMessageId(kTextRobotsNotManaged, this);
    Refill();
}

void CVaskoView::ResetDenies() {
    // Cleared before the refresh and save, so that both work on the tree without the denies.
    m_doc.Root()->ClearDeny();
    (void)m_doc.RefreshAndSave();
    Refill();
}

}  // namespace orv
