/*
 * Lays out a folder tree on the left and, on the right, a stack of detailed listing, icon listing
 * and to-do text, and handles moving between folders. Both listings work on one model and one
 * selection. ShowFolder changes the document's current folder and the listing; OpenFolder does
 * that and then brings the tree along. Moving the tree by program raises signals that lead back
 * into the tree handlers, so m_doc.m_busy is held above zero meanwhile and they return at once.
 * Column and splitter widths live in the application's settings and are written back as the user
 * changes them.
 */
#include "vasko_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "folder_tree_model.h"
#include "listing_cells.h"
#include "listing_model.h"
#include "main_frame.h"
#include "vasko_app.h"
#include "vasko_doc.h"

namespace orv {

namespace {

constexpr int kTreeMinWidth = 100;
constexpr int kTreeMaxWidth = 400;
constexpr int kDefaultTreeWidth = 256;
constexpr SiteTime kWideDate = 1766447999;  // 2025-12-22 23:59:59 UTC: two-digit fields

// The listing's own select-all (Ctrl+A) selects rows 1..n, never the folder's own row 0.
template <class Base>
class ListingWidget : public Base {
public:
    std::function<void()> onSelectAll;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Base would select row 0 too. Without a handler the key goes on to Base as usual.
        if (event->matches(QKeySequence::SelectAll) && onSelectAll) {
            onSelectAll();
            event->accept();
            return;
        }
        Base::keyPressEvent(event);
    }
};

void SetBackground(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(role, colour);
    w->setPalette(pal);
}

}  // namespace

CVaskoView::CVaskoView(CVaskoDoc& doc, QWidget* parent) : QWidget(parent), m_doc(doc) {
    m_folders = new CFolderTreeModel(doc, this);
    m_listing = new CListingModel(doc, this);

    m_caption = new QLabel(this);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_caption->setAutoFillBackground(true);
    m_caption->setObjectName(QStringLiteral("caption"));

    m_tree = new QTreeView;
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setModel(m_folders);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setDragEnabled(false);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setMinimumWidth(kTreeMinWidth);
    m_tree->setMaximumWidth(kTreeMaxWidth);

    auto* details = new ListingWidget<QTreeView>;
    details->onSelectAll = [this] { SelectAll(); };
    m_details = details;
    m_details->setObjectName(QStringLiteral("listing"));
    m_details->setModel(m_listing);
    m_details->setRootIsDecorated(false);
    m_details->setItemsExpandable(false);
    m_details->setUniformRowHeights(true);
    m_details->setAllColumnsShowFocus(true);
    m_details->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_details->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_details->setTextElideMode(Qt::ElideRight);
    m_details->setIconSize(QSize(16, 16));
    // A stretched last column would change with the window size, and sectionResized would then
    // store that width as if the user had picked it.
    m_details->header()->setStretchLastSection(false);
    m_details->header()->setSectionsMovable(false);

    auto* icons = new ListingWidget<QListView>;
    icons->onSelectAll = [this] { SelectAll(); };
    m_icons = icons;
    m_icons->setObjectName(QStringLiteral("listingIcons"));
    m_icons->setModel(m_listing);
    // Sharing the selection model keeps the selection when the aspect changes and lets Selection()
    // answer for both views. This has to follow setModel, which gives the view a fresh selection
    // model.
    m_icons->setSelectionModel(m_details->selectionModel());
    m_icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_icons->setUniformItemSizes(true);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setWrapping(true);
    m_icons->setMovement(QListView::Static);

    m_todo = new QPlainTextEdit;
    m_todo->setObjectName(QStringLiteral("todo"));
    m_todo->setReadOnly(true);
    m_todo->setEnabled(false);
    m_todo->setLineWrapMode(QPlainTextEdit::NoWrap);

    m_stack = new QStackedWidget;
    m_stack->addWidget(m_details);
    m_stack->addWidget(m_icons);
    m_stack->addWidget(m_todo);

    m_split = new QSplitter(Qt::Horizontal);
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(m_tree);
    m_split->addWidget(m_stack);
    m_split->setStretchFactor(1, 1);
    // 0 means no stored width: the sizes are then 256 and 1024, which the splitter scales to the
    // room it has, within the tree's limits of 100 and 400.
    int treeWidth = App().m_settings.largtr;
    if (treeWidth == 0) treeWidth = kDefaultTreeWidth;
    m_split->setSizes({treeWidth, 4 * treeWidth});
    connect(m_split, &QSplitter::splitterMoved, this, [this] { App().m_settings.largtr = m_tree->width(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_caption);
    layout->addWidget(m_split, 1);

    auto* header = m_details->header();
    // Date columns still at their default width get room for a whole date in this font and
    // language (the defaults were counted for shorter dates).
    const AppSettings defaults;
    const int dateWidth =
        fontMetrics().horizontalAdvance(QString::fromStdString(DateText(kWideDate, CurrentLanguage()))) + 16;
    // The width is a reference, so widening changes the setting itself. A width that differs from
    // the default is left alone; if the default were 100 and dateWidth 146, 146 would be stored.
    for (int column : {COL_DATE_FAR, COL_DATE_HERE}) {
        int& width = App().m_settings.titre.at(static_cast<std::size_t>(column));
        if (width == defaults.titre.at(static_cast<std::size_t>(column))) width = std::max(width, dateWidth);
    }
    for (int i = 0; i < kListColumnCount; ++i)
        header->resizeSection(i, App().m_settings.titre.at(static_cast<std::size_t>(i)));
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (m_aspect == kDetails && section >= 0 && section < kListColumnCount && size > 0)
            App().m_settings.titre.at(static_cast<std::size_t>(section)) = size;
    });

    connect(m_details, &QAbstractItemView::doubleClicked, this, [this] { OnListDoubleClicked(); });
    connect(m_icons, &QAbstractItemView::doubleClicked, this, [this] { OnListDoubleClicked(); });
    // A right click (or the menu key) anywhere in the listing: the selection properties.
    for (QAbstractItemView* list : {static_cast<QAbstractItemView*>(m_details), static_cast<QAbstractItemView*>(m_icons)}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        // The click position is not used: the command works on the selection, or on the shown
        // folder when nothing else is selected.
        connect(list, &QWidget::customContextMenuRequested, this, [this] { SelectionProperties(); });
    }
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex& i) { OnTreeExpanded(i, false); });
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex& i) { OnTreeExpanded(i, true); });
    // A double click raises clicked first; the call that follows finds the folder already shown
    // and does nothing.
    connect(m_tree, &QAbstractItemView::doubleClicked, this, &CVaskoView::OnTreeActivated);
    connect(m_tree, &QAbstractItemView::clicked, this, &CVaskoView::OnTreeActivated);

    m_mode = InitialViewMode(doc.Entry());
    m_savedMode = m_mode;
    App().SetCommandMode(m_mode);
    ApplyModeColours();
}

// For the other aspects CycleAspect stored the widths on leaving the details. The header still
// exists here, as child widgets are deleted later, by the QWidget destructor.
CVaskoView::~CVaskoView() {
    if (m_aspect == kDetails) StoreColumnWidths();
}

QString CVaskoView::TodoText() const {
    return m_todo->toPlainText();
}

QString CVaskoView::CaptionText() const {
    return m_caption->text();
}

QAbstractItemView* CVaskoView::ListView() const {
    return m_aspect == kDetails ? static_cast<QAbstractItemView*>(m_details) : m_icons;
}

QItemSelectionModel* CVaskoView::Selection() const {
    return m_details->selectionModel();
}

// Returns the nodes in row order; selectedRows promises no order, hence the sort. Row 0 can be
// among them, so a caller that does not want the shown folder must drop it, as SelectionProperties
// does.
std::vector<memofik*> CVaskoView::SelectedNodes() const {
    std::vector<memofik*> nodes;
    QModelIndexList rows = Selection()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& row : rows)
        if (memofik* node = m_listing->NodeOf(row.row())) nodes.push_back(node);
    return nodes;
}

void CVaskoView::InitialUpdate() {
    if (m_doc.m_treeShown == 0) FillTree(nullptr);
}

// Rebuilds both panes and opens the given folder, or the root for null. Without a root it returns
// before changing anything, m_treeShown included.
void CVaskoView::FillTree(memodir* node) {
    memodir* root = m_doc.Root();
    if (!root) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The refill's own notifications are ignored, as while busy.
    ++m_doc.m_busy;
    m_listing->SetFolder(nullptr);
    m_folders->Reset();
    const bool anyChild = root->ChildCount() > 0;
    m_tree->setRootIsDecorated(anyChild);
    memodir* target = node ? node : root;
    if (anyChild) {
        // Collected from the target upwards, then expanded backwards from the root: for root/a/b
        // the chain is a, root and the order of expansion root, a.
        std::vector<memodir*> chain;
        for (memodir* f = target->m_parent; f; f = f->m_parent) chain.push_back(f);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) m_tree->expand(m_folders->IndexOf(*it));
    }
    // m_busy is a counter, not a flag: OpenFolder raises and lowers it again for its own part, and
    // an outer caller's count survives.
    --m_doc.m_busy;
    OpenFolder(target);
    m_doc.m_treeShown = 1;
    QApplication::restoreOverrideCursor();
}

// Changes the current folder and the listing but leaves the tree alone; the tree handlers use it
// because the tree is already where the user put it.
void CVaskoView::ShowFolder(memodir* node) {
    m_doc.m_currentFolder = node;
    if (node) (void)node->SortForDisplay();
    m_listing->SetFolder(node);
    ListView()->scrollToTop();
}

void CVaskoView::OpenFolder(memodir* node) {
    if (!node) return;
    ShowFolder(node);
    // expand raises the signal that OnTreeExpanded listens to; with m_busy raised the handler
    // returns, and the listing is not set a second time.
    ++m_doc.m_busy;
    const QModelIndex index = m_folders->IndexOf(node);
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) m_tree->expand(up);
    m_tree->expand(index);
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
    --m_doc.m_busy;
}

void CVaskoView::ApplyModeColours() {
    const ConnectionEntry& entry = m_doc.Entry();
    const bool reverse = m_doc.m_reverse != 0;
    m_caption->setText(QString::fromStdString(LoadText(CaptionTextId(entry, reverse))));
    SetBackground(m_caption, QPalette::Window, App().Colour(CaptionColourSlot(m_doc.m_number)));
    SetBackground(m_caption, QPalette::WindowText, Qt::black);
    m_listColourSlot = orv::ListColourSlot(entry, m_mode == kModeDangerous || reverse);
    const QColor colour = App().Colour(m_listColourSlot);
    for (QWidget* w :
         {static_cast<QWidget*>(m_details), static_cast<QWidget*>(m_icons), static_cast<QWidget*>(m_todo)}) {
        QPalette pal = w->palette();
        // The to-do text starts disabled, so the disabled group needs the colours too, or the
        // theme's own would show there.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            pal.setColor(group, QPalette::Base, colour);
            pal.setColor(group, QPalette::Text, Qt::black);
        }
        w->setPalette(pal);
    }
    ListView()->viewport()->update();
    update();
}

void CVaskoView::Activated() {
    App().SetCommandMode(m_mode);
    App().m_activeLocalFolder = QString::fromStdString(m_doc.Entry().localFolder);
}

void CVaskoView::Retext() {
    m_listing->Retext();
    // Needed for the caption, whose text is loaded there, and not just for the colours.
    ApplyModeColours();
    m_tree->viewport()->update();
}

void CVaskoView::FocusOtherPane() {
    QWidget* other = m_tree->hasFocus() ? m_stack->currentWidget() : static_cast<QWidget*>(m_tree);
    other->setFocus(Qt::ShortcutFocusReason);
}

void CVaskoView::SetMode(int mode) {
    m_mode = mode;
    App().SetCommandMode(mode);
}

void CVaskoView::StoreColumnWidths() {
    for (int i = 0; i < kListColumnCount; ++i) {
        const int w = m_details->header()->sectionSize(i);
        if (w > 0) App().m_settings.titre.at(static_cast<std::size_t>(i)) = w;
    }
}

void CVaskoView::CycleAspect() {
    // The widths must be saved while m_aspect still says details, before the step that wraps from
    // 2 back to 0.
    if (m_aspect == kDetails) StoreColumnWidths();
    m_aspect = (m_aspect + 1) % 3;
    ApplyAspect();
}

void CVaskoView::ApplyAspect() {
    if (m_aspect == kDetails) {
        for (int i = 0; i < kListColumnCount; ++i)
            m_details->header()->resizeSection(i, App().m_settings.titre.at(static_cast<std::size_t>(i)));
    } else if (m_aspect == kSmallIcons) {
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setFlow(QListView::TopToBottom);
        m_icons->setWrapping(true);
        m_icons->setIconSize(QSize(16, 16));
        // Columns wide enough for a usual name; longer ones are cut at their end.
        const QFontMetrics fm = fontMetrics();
        // With an average character of 7 pixels and a line spacing of 15, a cell is 16 + 182 = 198
        // wide and max(18, 19) = 19 high.
        m_icons->setGridSize(QSize(16 + fm.averageCharWidth() * 26, std::max(18, fm.lineSpacing() + 4)));
    } else {
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setWrapping(true);
        m_icons->setIconSize(QSize(32, 32));
        const int w = fontMetrics().averageCharWidth() * 16;
        m_icons->setGridSize(QSize(w, 32 + fontMetrics().height() * 2 + 8));
        m_icons->setWordWrap(true);
        m_icons->setMovement(QListView::Static);
    }
    ApplyModeColours();
    // While the to-do text is up the new aspect is recorded and prepared, but the page is not
    // switched.
    if (!m_textShown)
        m_stack->setCurrentWidget(m_aspect == kDetails ? static_cast<QWidget*>(m_details) : m_icons);
}

void CVaskoView::SelectAll() {
    QAbstractItemView* view = ListView();
    view->setFocus();
    const int n = m_listing->rowCount();
    // Row 0 is counted in n: of five rows, 1 to 4 get selected, and a listing with row 0 alone has
    // nothing to select.
    if (n <= 1) return;
    const QItemSelection rows(m_listing->index(1, 0), m_listing->index(n - 1, kListColumnCount - 1));
    Selection()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CVaskoView::DeselectAll() {
    ListView()->setFocus();
    const int n = m_listing->rowCount();
    if (n <= 1) return;
    const QItemSelection rows(m_listing->index(1, 0), m_listing->index(n - 1, kListColumnCount - 1));
    // Unlike a full clear, this leaves row 0 as it was.
    Selection()->select(rows, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void CVaskoView::ParentFolder() {
    memodir* current = m_doc.m_currentFolder;
    if (current && current->m_parent) OpenFolder(current->m_parent);
}

void CVaskoView::OnListDoubleClicked() {
    if (m_doc.m_busy) return;
    const QModelIndex focus = ListView()->currentIndex();
    memodir* current = m_doc.m_currentFolder;
    if (!focus.isValid() || !current) return;
    // Row 0 stands for the shown folder itself and leads up to its parent; at the root nothing
    // happens.
    if (focus.row() == 0) {
        if (current->m_parent) OpenFolder(current->m_parent);
        return;
    }
    memofik* node = m_listing->NodeOf(focus.row());
    // The cast is valid only after IsFolder has confirmed the type; a double click on another node
    // does nothing.
    if (node && node->IsFolder()) OpenFolder(static_cast<memodir*>(node));
}

void CVaskoView::OnTreeExpanded(const QModelIndex& index, bool collapsed) {
    if (m_doc.m_busy) return;
    memodir* folder = m_folders->FolderOf(index);
    // Collapsing a folder that is not a leaf moves the listing to its parent; a collapsed root has
    // none and changes nothing. A leaf index keeps its own folder.
    if (folder && collapsed && !m_folders->IsLeaf(index)) folder = folder->m_parent;
    // While m_treeShown is 0 the folder is shown even if it is already the current one.
    if (folder && (folder != m_doc.m_currentFolder || m_doc.m_treeShown == 0)) ShowFolder(folder);
}

void CVaskoView::OnTreeActivated(const QModelIndex& index) {
    if (m_doc.m_busy) return;
    memodir* folder = m_folders->FolderOf(index);
    if (folder && folder != m_doc.m_currentFolder) ShowFolder(folder);
}

}  // namespace orv
