#pragma once
// CVaskoView: the window of one open entry. A caption line names the kind of connection; below
// it the folder tree (CFolderTree) and, beside it, the listing of the shown folder in one of
// three looks (details, small icons, large icons), or the to-do text in the listing's place.
// Both panes are views over models that read the document's site tree when they paint; the
// view changes the tree only through the commands of the document (view_commands.cpp).
// User-interface thread only.

#include <QWidget>
#include <vector>

class QAbstractItemView;
class QItemSelectionModel;
class QLabel;
class QListView;
class QModelIndex;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTreeView;

namespace orv {

class CFolderTreeModel;
class CListingModel;
class CVaskoDoc;
class memodir;
class memofik;

class CVaskoView : public QWidget {
    Q_OBJECT
public:
    enum Aspect { kDetails = 0, kSmallIcons = 1, kLargeIcons = 2 };

    explicit CVaskoView(CVaskoDoc& doc, QWidget* parent = nullptr);
    ~CVaskoView() override;

    CVaskoDoc& Document() { return m_doc; }
    int Mode() const { return m_mode; }
    int Aspect() const { return m_aspect; }
    bool TodoShown() const { return m_textShown; }
    QString TodoText() const;
    QString CaptionText() const;
    int ListColourSlot() const { return m_listColourSlot; }
    CListingModel& Listing() { return *m_listing; }
    CFolderTreeModel& Folders() { return *m_folders; }
    QTreeView* FolderView() const { return m_tree; }
    QAbstractItemView* ListView() const;  // the view of the current look
    QItemSelectionModel* Selection() const;
    // The selected listing nodes in row order (row 0 included when selected).
    std::vector<memofik*> SelectedNodes() const;

    // First display: fills the tree when the document has not been shown yet.
    void InitialUpdate();
    // Rebuilds the folder tree and shows `node` (the root when null).
    void FillTree(memodir* node);
    // Makes `node` the document's current folder and lists it.
    void ShowFolder(memodir* node);
    // ShowFolder, and the folder's tree item expanded and made current.
    void OpenFolder(memodir* node);
    void ApplyModeColours();
    // The view became the active one: the frame takes its mode and local folder.
    void Activated();
    // Texts again in the current language (a language switch).
    void Retext();
    // F6 / Shift+F6: the folder tree and the listing (or the to-do text) take turns.
    void FocusOtherPane();

    // The commands this view handles (display, update, dangerous mode, to-do, robots resets).
    static bool IsViewCommand(int command);
    // Runs one of them to completion; false when it is not one, or the document is busy.
    bool RunCommand(int command);

    // Around any document work that may change or destroy nodes (a transfer, a refresh that
    // shows a message): the panes show nothing and read no node until Refill.
    void BeginBusy();
    void EndBusy();
    void Refill();  // FillTree of the shown folder

    // A right click in the listing: the selection properties of the selected rows (the shown
    // folder when no child row is selected), then their changes and action (selection_commands.cpp).
    void SelectionProperties();

private:
    void SetMode(int mode);
    bool UpdateNodes(const std::vector<memofik*>& nodes);
    void UpdateAll();
    void EraseWeb();
    // The to-do text of `nodes` (the whole site when empty) in the listing's place.
    void ShowTodo(const std::vector<memofik*>& nodes = {});
    void ReturnToListing();
    void ImportListing();
    void ImportInfos();
    void DangerOn();
    void DangerOff();
    void ResetDenies();
    void WriteRobots(memodir* folder);
    void LeaveReverse();

    void CycleAspect();
    void ApplyAspect();
    void SelectAll();
    void DeselectAll();
    void ParentFolder();
    void StoreColumnWidths();
    void OnListDoubleClicked();
    void OnTreeExpanded(const QModelIndex& index, bool collapsed);
    void OnTreeActivated(const QModelIndex& index);

    CVaskoDoc& m_doc;
    int m_mode = 4;
    int m_savedMode = 4;
    bool m_textShown = false;
    int m_aspect = kDetails;
    int m_listColourSlot = 7;
    CFolderTreeModel* m_folders = nullptr;
    CListingModel* m_listing = nullptr;
    QLabel* m_caption = nullptr;
    QSplitter* m_split = nullptr;
    QTreeView* m_tree = nullptr;
    QStackedWidget* m_stack = nullptr;
    QTreeView* m_details = nullptr;
    QListView* m_icons = nullptr;
    QPlainTextEdit* m_todo = nullptr;
};

}  // namespace orv
