/*
 * Runs the connection manager as three modes over one vector of records: browsing, modifying the
 * selected record, and filling in a provisional one kept just behind the listed ones. m_count says
 * how many are listed, and the model must be reset when it changes, because the views read the
 * same vector. MakeCurrent moves the selection and then fills the fields; what is typed goes back
 * through OnValidate and the rules into the record and its parameters file. SetMode decides which
 * views and buttons respond. exec can accept an entry without opening the window.
 */
#include "connections_dlg.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>

#include "confirm_word_dlg.h"
#include "connection_fields.h"
#include "connection_list_model.h"
#include "dialog_text.h"
#include "entries_page.h"
#include "entry_lock.h"
#include "entry_paths.h"
#include "message_dlg.h"
#include "options_dlg.h"
#include "parameters_file.h"
#include "vasko_app.h"
#include "vasko_doc.h"

namespace orv {

namespace {

constexpr int kManagerDialog = 207;
// The help topic is this base plus the dialog number: 0x20000 + 207 = 131279.
constexpr int kHelpContextBase = 0x20000;
constexpr int kListControl = 517;
enum Buttons : int {
    kCancel = 2,
    kOk = 1,
    kValidate = 583,
    kNew = 1056,
    kModify = 1049,
    kDiscard = 1324,
    kExplorer = 578,
    kEntriesPage = 579,
    kAspect = 1067,
    kOptions = 580,
    kHelp = 57670,
};
constexpr int kTextRootMissing = 516;
constexpr int kTextNewEntryHint = 762;
constexpr int kTextDiscard = 808;
constexpr int kTextFieldHoldsValidation = 928;

// Numbers of palette colours, not colour values; ColoursApplied looks the first one up for the
// list.
constexpr int kListColour = 2;
constexpr int kDetailColour = 7;
constexpr int kDetailControls[] = {1051, 1052, 1053, 1010, 1050, 1054, 1058, 1325, 1326, 1013, 1265,
                                   1057, 1320, 1319, 1059, 1026, 1296, 1264, 1263, 1014, 1012, 697,
                                   948,  949,  926,  929,  930,  931,  932,  933};
constexpr int kLabels[] = {1129, 519,  1104, 1132, 1105, 1134, 1319, 1058, 1057, 1026,
                           1296, 1284, 1285, 1127, 1325, 1289, 1136, 1059, 3108, 3109,
                           921,  925,  926,  929,  930,  931,  932,  941};
// Control first, text second. A field and its label share one text, as 1051 and 1129 do with 613.
constexpr std::pair<int, int> kTooltips[] = {
    {1051, 613},     {1129, 613},      {1052, 614},      {519, 614},          {1053, 615},
    {1104, 615},     {1010, 620},      {1132, 620},      {1012, 1289},        {1289, 1283},
    {1054, 619},     {1105, 619},      {1057, 618},      {1319, 599},         {1320, 617},
    {1058, 599},     {1013, 617},      {1326, 1326},     {1059, 1059},        {1026, 769},
    {1296, 770},     {697, 697},       {1265, 1281},     {1127, 1281},        {1050, 623},
    {1134, 623},     {1263, 1279},     {1284, 1279},     {1264, 1280},        {1285, 1280},
    {1014, 1282},    {kCancel, 2},     {kOk, 1251},      {kValidate, 583},    {kNew, 1056},
    {kModify, 1049}, {kDiscard, 1324}, {kExplorer, 805}, {kEntriesPage, 806}, {kAspect, 1068},
    {kOptions, 580}, {kHelp, 1055},   {948, 934},       {921, 934},          {949, 935},
    {925, 935},      {926, 936},       {929, 937},       {930, 938},          {931, 939},
    {932, 940},      {933, 942},       {941, 942},
};

struct ButtonLook {
    int id;
    int caption;
    const char* theme;
    QStyle::StandardPixmap fallback;
};
constexpr ButtonLook kButtonLooks[] = {
    {kCancel, 2, "window-close", QStyle::SP_DialogCloseButton},
    {kOk, 3100, "document-open", QStyle::SP_DialogOpenButton},
    {kValidate, 3101, "dialog-ok-apply", QStyle::SP_DialogApplyButton},
    {kNew, 1056, "document-new", QStyle::SP_FileIcon},
    {kModify, 1049, "document-edit", QStyle::SP_CustomBase},  // our own picture
    {kDiscard, 3102, "edit-delete", QStyle::SP_TrashIcon},
    {kExplorer, 3103, "system-file-manager", QStyle::SP_DirOpenIcon},
    {kEntriesPage, 3104, "web-browser", QStyle::SP_DriveNetIcon},
    {kAspect, 3105, "view-grid", QStyle::SP_FileDialogListView},
    {kOptions, 3106, "preferences-system", QStyle::SP_ComputerIcon},
    {kHelp, 1055, "help-contents", QStyle::SP_DialogHelpButton},
};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// An entry some document holds open, in this program or in another run (its lock is taken):
// it is shown in use and can be neither opened again, modified nor discarded.
bool InUseByDocument(const ConnectionEntry& entry) {
    EntryLock probe;
    // Only Busy counts as in use; another outcome of the attempt leaves the entry open to the
    // user.
    return probe.Acquire(SnapshotFilePath(App().Root().toStdString(), entry.name)) == LockResult::Busy;
}

}  // namespace

// Builds in dependency order: controls and buttons are registered before InitPaletteDialog, and
// LoadList comes last because it selects rows and fills fields that must exist by then.
CConnectionsDlg::CConnectionsDlg(QWidget* parent)
    : CPaletteDialog(kManagerDialog, parent),
      m_model(new ConnectionListModel(m_entries, this)),
      m_views(new QStackedWidget(this)),
      m_report(new QTreeView(this)),
      m_icons(new QListView(this)),
      m_fields(new CConnectionFields(this)) {
    m_indices = {4, 5, 6, 2};
    for (int id : kDetailControls) AddColourOverride(id, kDetailColour);
    for (int id : kLabels) AddLabel(id);
    for (const auto& [id, text] : kTooltips) AddTooltip(id, text);
    for (const auto& [id, widget] : m_fields->Controls()) SetControl(id, widget);

    BuildButtons();
    auto* top = new QHBoxLayout;
    top->setSpacing(2);
    for (const auto& [id, button] : m_buttons) {
        top->addWidget(button);
        if (id == kValidate || id == kDiscard || id == kAspect)
            top->addSpacing(fontMetrics().averageCharWidth() * 2);
        if (id == kOptions) top->addStretch(1);
    }

    // The list: one model, a report view and an icon view sharing the selection.
    m_report->setModel(m_model);
    m_report->setRootIsDecorated(false);
    // Spares the view from measuring each row.
    m_report->setUniformRowHeights(true);
    m_report->setSelectionMode(QAbstractItemView::SingleSelection);
    m_report->setAllColumnsShowFocus(true);
    m_report->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without a minimum of 0 the header would not let the state column close completely.
    m_report->header()->setMinimumSectionSize(0);
    m_report->header()->setStretchLastSection(false);
    m_icons->setModel(m_model);
    // Must follow both setModel calls, since setModel gives a view a new selection model of its
    // own. Sharing one keeps the row the same in both looks and makes a single currentChanged
    // connection enough.
    m_icons->setSelectionModel(m_report->selectionModel());
    m_icons->setSelectionMode(QAbstractItemView::SingleSelection);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setWrapping(true);
    m_icons->setUniformItemSizes(true);
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ColoursApplied();
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(m_report), static_cast<QAbstractItemView*>(m_icons)}) {
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            if (m_mode != EntryMode::Browse) return;
            // The row is made current first, because OnOk acts on the current entry and not on the
            // clicked index.
            SelectRow(index.row());
            OnOk();
        });
    }
    connect(m_report->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) { OnCurrentChanged(index); });
    m_views->addWidget(m_report);
    m_views->addWidget(m_icons);
    SetControl(kListControl, m_views);
    connect(m_fields, &CConnectionFields::typeChosen, this, &CConnectionsDlg::OnTypeChosen);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_views, 1);
    layout->addWidget(m_fields);
    const QFontMetrics fm(font());
    m_views->setMinimumHeight(fm.lineSpacing() * 8);
    setSizeGripEnabled(true);

    InitPaletteDialog();
    m_report->header()->setSectionsMovable(false);
    // The widths come from the settings through at(), which throws if titr holds fewer than
    // kManagerColumns values.
    for (int i = 0; i < kManagerColumns; ++i)
        m_report->header()->resizeSection(i, App().m_settings.titr.at(static_cast<std::size_t>(i)));
    // After the loop, which would otherwise bring back the stored width.
    m_report->header()->resizeSection(kStateColumn, 0);  // always opens closed
    LoadList();
}

CConnectionsDlg::~CConnectionsDlg() = default;

void CConnectionsDlg::BuildButtons() {
    for (const ButtonLook& look : kButtonLooks) {
        auto* button = new QToolButton(this);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        AddCaption(look.id, look.caption);
        button->setIcon(look.fallback == QStyle::SP_CustomBase
                            ? DialogIcon(look.theme, QStringLiteral(":/orvesta/icons/modify.svg"))
                            : DialogIcon(look.theme, look.fallback));
        button->setIconSize(QSize(24, 24));
        SetControl(look.id, button);
        // Recorded before the connections below, which find their buttons through this list.
        m_buttons.emplace_back(look.id, button);
    }
    connect(Button(kCancel), &QToolButton::clicked, this, &CConnectionsDlg::OnCancel);
    connect(Button(kOk), &QToolButton::clicked, this, &CConnectionsDlg::OnOk);
    connect(Button(kValidate), &QToolButton::clicked, this, &CConnectionsDlg::OnValidate);
    connect(Button(kNew), &QToolButton::clicked, this, &CConnectionsDlg::OnNewEntry);
    connect(Button(kModify), &QToolButton::clicked, this, &CConnectionsDlg::OnModify);
    connect(Button(kDiscard), &QToolButton::clicked, this, &CConnectionsDlg::OnDiscard);
    connect(Button(kAspect), &QToolButton::clicked, this, &CConnectionsDlg::OnAspect);
    connect(Button(kExplorer), &QToolButton::clicked, this, [this] {
        if (const ConnectionEntry* e = Current()) App().LaunchExplorer(Q(e->localFolder));
    });
    connect(Button(kEntriesPage), &QToolButton::clicked, this, &CConnectionsDlg::OnEntriesPage);
    connect(Button(kHelp), &QToolButton::clicked, this,
            [] { App().ShowHelp(kHelpContextBase + kManagerDialog); });
    connect(Button(kOptions), &QToolButton::clicked, this, [this] { RunOptionsDialog(this); });
}

void CConnectionsDlg::ColoursApplied() {
    // The list keeps palette colour 2 (the base rule leaves item views to the desktop).
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(m_report), static_cast<QAbstractItemView*>(m_icons)}) {
        if (!view) continue;
        QPalette pal = view->palette();
        pal.setColor(QPalette::Base, PaletteColour(kListColour));
        // Set together with the base colour, or a dark desktop theme could put light text on the
        // list's own background.
        pal.setColor(QPalette::Text, QColor(Qt::black));
        view->setPalette(pal);
    }
}

void CConnectionsDlg::TextsApplied() {
    m_fields->ApplyTexts();
    // Headers are asked for again only when the model announces a change; without this the old
    // titles could stay on screen.
    m_model->headerDataChanged(Qt::Horizontal, 0, kManagerColumns - 1);
}

// Gives nullptr for an id that is not in kButtonLooks. The callers here use the result unchecked,
// so an id they pass must stay in that table.
QToolButton* CConnectionsDlg::Button(int id) const {
    for (const auto& [bid, button] : m_buttons) {
        if (bid == id) return button;
    }
    return nullptr;
}

std::string CConnectionsDlg::Root() const {
    return App().Root().toStdString();
}

// The pointer leads into m_entries and dies when the vector grows, shrinks or is reloaded. In new
// mode it is the record at index m_count, so that record must exist before the mode is set.
const ConnectionEntry* CConnectionsDlg::Current() const {
    if (m_mode == EntryMode::New) return &m_entries[static_cast<std::size_t>(m_count)];
    if (m_selected < 0 || m_selected >= m_count) return nullptr;
    return &m_entries[static_cast<std::size_t>(m_selected)];
}

void CConnectionsDlg::LoadList() {
    if (!LoadEntries(Root(), m_entries, InUseByDocument)) {
        // A constructor cannot refuse to open the dialog, so the failure is kept for exec to
        // report.
        m_rootMissing = true;
        return;
    }
    SortEntries(m_entries);
    m_count = static_cast<int>(m_entries.size());
    // dossNom is the name ShowCurrent last stored, so the manager reopens on the entry that was
    // current before. If it is gone the first entry is taken, or -1 in an empty list.
    const int named = FindEntry(m_entries, App().m_settings.dossNom.toStdString());
    m_selected = named >= 0 ? named : (m_count > 0 ? 0 : -1);
    FillList();
    SetMode(EntryMode::Browse);
}

void CConnectionsDlg::FillList() {
    // Reset comes first: it drops the views' current index, and MakeCurrent needs the new row
    // count to make a valid one.
    m_model->Reset(m_count);
    MakeCurrent(m_selected);
}

void CConnectionsDlg::MakeCurrent(int row) {
    // Set before the views are moved, so OnCurrentChanged finds the row unchanged and the fields
    // are filled once, at the end. The clamp serves OnDiscard: with row 2 of three records gone,
    // two remain and row 2 becomes row 1.
    m_selected = m_count > 0 ? std::clamp(row, 0, m_count - 1) : -1;
    if (m_selected >= 0) {
        const QModelIndex index = m_model->index(m_selected, 0);
        // Rows extends the selection from the first cell to the whole line.
        m_report->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The selected item with up to three below it.
        m_report->scrollTo(m_model->index(std::min(m_selected + 3, m_count - 1), 0));
        // Scrolling down to the later row may push the selected one out of a low window; this
        // second call brings it back.
        m_report->scrollTo(index);
        m_icons->scrollTo(index);
        (m_look == 0 ? static_cast<QWidget*>(m_report) : m_icons)->setFocus();
    }
    ShowCurrent();
}

void CConnectionsDlg::ShowCurrent() {
    const ConnectionEntry* e = Current();
    if (!e) {
        m_fields->Show(BuffersOf(ConnectionEntry{}), std::string());
        m_documentPath.clear();
        m_entryName.clear();
    } else {
        m_fields->Show(BuffersOf(*e), e->averageSpeed);
        // Only browsing settles the choice. A provisional record has no final name yet, and
        // modifying does not change the name.
        if (m_mode == EntryMode::Browse) {
            m_documentPath = Q(SnapshotFilePath(Root(), e->name));
            m_entryName = Q(e->name);
            App().m_settings.dossNom = m_entryName;
        }
    }
    UpdateButtons();
}

void CConnectionsDlg::SelectRow(int row) {
    if (m_mode != EntryMode::Browse) return;
    MakeCurrent(row);
}

void CConnectionsDlg::OnCurrentChanged(const QModelIndex& index) {
    // Lets through only moves by the user while browsing: a model reset gives an invalid index,
    // and MakeCurrent has already stored its row.
    if (m_mode != EntryMode::Browse || !index.isValid() || index.row() == m_selected) return;
    m_selected = index.row();
    ShowCurrent();
}

// Switches what responds but does not refill the fields; callers do that through ShowCurrent or
// MakeCurrent where the record may differ from what is shown.
void CConnectionsDlg::SetMode(EntryMode mode) {
    // Stored first, because UpdateButtons reads it.
    m_mode = mode;
    m_fields->SetMode(mode);
    m_report->setEnabled(mode == EntryMode::Browse);
    m_icons->setEnabled(mode == EntryMode::Browse);
    UpdateButtons();
    ApplyColours();  // read-only fields take the palette, editable ones the desktop's colours
    if (mode == EntryMode::Modify) m_fields->Password()->setFocus();
    if (mode == EntryMode::New) m_fields->ServerUrl()->setFocus();
}

// While browsing, open, modify and discard have three states: hidden for an entry in use, shown
// but disabled when there is no entry, and enabled otherwise. In the other modes they make room
// for the validate button.
void CConnectionsDlg::UpdateButtons() {
    const bool browse = m_mode == EntryMode::Browse;
    const ConnectionEntry* e = browse ? Current() : nullptr;
    const bool usable = e && e->status != 99;
    Button(kOk)->setVisible(browse && (!e || usable));
    Button(kModify)->setVisible(browse && (!e || usable));
    Button(kDiscard)->setVisible(browse && (!e || usable));
    Button(kOk)->setEnabled(usable);
    Button(kModify)->setEnabled(usable);
    Button(kDiscard)->setEnabled(usable);
    Button(kNew)->setVisible(browse);
    Button(kValidate)->setVisible(!browse);
    // Follows the entry and not `usable`, so the local folder of an entry in use can still be
    // looked at.
    Button(kExplorer)->setEnabled(e != nullptr);
}

void CConnectionsDlg::OnOk() {
    if (m_mode != EntryMode::Browse) return;
    const ConnectionEntry* e = Current();
    if (!e) return;
    if (e->status == 99) {
        // Held by another program (a window, a cron run): say which, rather than do nothing.
        std::string holder;
        // The lock is tried again to learn who holds it now. A holder with our own process id gets
        // no message, since the entry is then open in this program.
        if (EntryLock().Acquire(SnapshotFilePath(Root(), e->name), &holder) == LockResult::Busy &&
            holder != std::to_string(QCoreApplication::applicationPid()))
            ShowMessageFormat(kTextEntryLocked, Q(holder.empty() ? std::string("?") : holder), this);
        return;
    }
    StoreWidths();
    // The document path and entry name were already set by ShowCurrent; accepting only closes the
    // dialog with them.
    accept();
}

void CConnectionsDlg::OnModify() {
    const ConnectionEntry* e = Current();
    if (m_mode != EntryMode::Browse || !e || e->status == 99) return;
    SetMode(EntryMode::Modify);
}

void CConnectionsDlg::OnNewEntry() {
    if (m_mode != EntryMode::Browse) return;
    // The hint goes first: the fields it speaks of are then ready to be typed in.
    ShowMessageId(kTextNewEntryHint, this);
    // A copy and not a pointer, because the push_back below may move the vector's storage.
    ConnectionEntry provisional = Current() ? *Current() : ConnectionEntry{};
    provisional.ResetEntry();
    // Cut to the listed records, so the provisional one lands exactly at index m_count, where
    // Current looks for it. The model still counts m_count rows and does not show it.
    m_entries.resize(static_cast<std::size_t>(m_count));
    m_entries.push_back(std::move(provisional));
    SetMode(EntryMode::New);
    ShowCurrent();
    m_fields->ServerUrl()->setFocus();
}

void CConnectionsDlg::OnTypeChosen(int type) {
    // The fields still buffer the type from before the choice, so a refused choice can be put back
    // by showing it again.
    const int from = m_fields->BufferedType();
    if (m_mode == EntryMode::Browse || !TypeChoiceAllowed(m_mode, from, type)) {
        m_fields->ShowType(from);
        return;
    }
    m_fields->ShowType(type);
}

void CConnectionsDlg::OnValidate() {
    if (m_mode == EntryMode::New)
        ValidateNew();
    else if (m_mode == EntryMode::Modify)
        ValidateModify();
}

void CConnectionsDlg::ValidateNew() {
    const EntryBuffers b = m_fields->Buffers();
    // Only the listed records are compared, so the provisional one cannot be taken for a known
    // entry.
    std::vector<ConnectionEntry> listed(m_entries.begin(), m_entries.begin() + m_count);
    const NewEntryCheck check = CheckNewEntry(b.serverUrl, b.login, b.type, listed);
    if (check.messageId != 0) ShowMessageId(check.messageId, this);
    if (check.stop != EntryField::None) {
        // The hint at the field is for silent stops; after a message it would say the same twice.
        StopAt(check.stop, check.messageId == 0);
        return;
    }
    // Only the checked values are replaced; the rest keeps what OnNewEntry gave the record.
    ConnectionEntry& entry = m_entries[static_cast<std::size_t>(m_count)];
    entry.login = check.login;
    entry.serverUrl = check.serverUrl;
    entry.connectionType = check.type;
    if (check.subAccountSet) entry.subAccountFolder = check.subAccount;
    entry.name = check.name;
    std::error_code ec;
    std::filesystem::create_directory(EntryFolderPath(Root(), entry.name), ec);  // an existing one is fine
    // The count, the mode and the reset belong together in this order. With five listed, the new
    // record is at index 5; once the count is 6, Current in new mode would read index 6, past the
    // end.
    ++m_count;
    m_mode = EntryMode::Browse;  // the record is an ordinary listed one from here on
    m_model->Reset(m_count);
    // The new entry stays at the end of the list until the next loading sorts it in.
    MakeCurrent(m_count - 1);
    (void)SaveParameters(m_entries[static_cast<std::size_t>(m_selected)], Root());
    // Goes straight on to modifying, where the remaining fields are checked. Cancelling there
    // keeps the entry, which is already listed.
    SetMode(EntryMode::Modify);
}

void CConnectionsDlg::ValidateModify() {
    if (m_selected < 0) return;
    ConnectionEntry& entry = m_entries[static_cast<std::size_t>(m_selected)];
    EntryBuffers b = m_fields->Buffers();
    const ModifyCheck check = ApplyModify(b, entry);
    // Written back even when the check stopped, so the fields show the tidied text that was
    // judged.
    m_fields->SubAccount()->setText(Q(b.subAccount));
    m_fields->WebAddress()->setText(Q(b.webAddress));
    if (check.stop == EntryField::Type) m_fields->ShowType(check.type);
    if (check.wholeDisk) ShowMessageId(kTextWholeDisk, this);
    if (check.stop != EntryField::None) {
        // The whole-disk message has just been shown, so the hint is left out even if another
        // field caused the stop.
        StopAt(check.stop, !check.wholeDisk);
        return;
    }
    m_model->EntryChanged(m_selected);
    if (check.changed) (void)SaveParameters(entry, Root());
    SetMode(EntryMode::Browse);
    // Fills the fields from the record again, which shows values as stored: a number of
    // connections held to its range, or an extension list whose new letter case was dropped.
    MakeCurrent(m_selected);
}

void CConnectionsDlg::StopAt(EntryField field, bool say) {
    QWidget* widget = m_fields->Focus(field);
    // Validation stops on the field that holds it up; without a message, a hint at the field
    // says why nothing happened.
    if (widget && say)
        QToolTip::showText(widget->mapToGlobal(QPoint(0, widget->height())), DialogText(kTextFieldHoldsValidation),
                           widget);
}

void CConnectionsDlg::OnCancel() {
    if (m_mode == EntryMode::Browse) {
        StoreWidths();
        // Calls the base class by name: reject() of this class leads back here and would recurse
        // without end.
        QDialog::reject();
        return;
    }
    // m_selected was not touched by OnNewEntry, so dropping the provisional record leads back to
    // the entry that was current before.
    if (m_mode == EntryMode::New) m_entries.resize(static_cast<std::size_t>(m_count));
    SetMode(EntryMode::Browse);
    MakeCurrent(m_selected);
}

// Qt sends Escape and the window's close button here, so during editing they leave the edit and
// not the dialog.
void CConnectionsDlg::reject() {
    OnCancel();
}

void CConnectionsDlg::OnDiscard() {
    const ConnectionEntry* e = Current();
    if (m_mode != EntryMode::Browse || !e || e->status == 99) return;
    if (!Confirm(kTextDiscard, QStringLiteral("ERASE"), this)) return;
    std::string error;
    // The folder moves before the record goes, so after a failure the list still matches the disk.
    if (!DiscardEntry(Root(), e->name, &error)) {
        ShowMessage(Q(error), this);
        return;
    }
    // `e` points into the vector and must not be used after this.
    m_entries.erase(m_entries.begin() + m_selected);
    --m_count;
    FillList();  // the selected index now names the next record, or the new last one
}

void CConnectionsDlg::OnEntriesPage() {
    // Copies only the listed records, which leaves out a provisional one.
    const std::vector<ConnectionEntry> listed(m_entries.begin(), m_entries.begin() + m_count);
    switch (WriteEntriesPage(Root(), App().m_settings.patois.toStdString(), listed, App().Drives())) {
        case EntriesPageResult::Written:
            App().LaunchBrowser(QString::fromStdString(EntriesPagePath(Root())));
            break;
        case EntriesPageResult::TemplateMissing:
            ShowMessageId(kTextTemplateMissing, this);
            break;
        case EntriesPageResult::NotWritten:
            ShowMessageId(kTextPageNotWritten, this);
            break;
    }
}

void CConnectionsDlg::OnAspect() {
    // Stored while the report is still the current look, because StoreWidths does nothing in the
    // other two.
    if (m_look == 0) StoreWidths();
    // The looks follow in a circle: 0 report, 1 small icons in a list, 2 large icons, then 0
    // again.
    m_look = (m_look + 1) % 3;
    if (m_look == 0) {
        m_model->SetIconLook(false);
        m_views->setCurrentWidget(m_report);
    } else {
        m_model->SetIconLook(true);
        const bool large = m_look == 2;
        m_icons->setViewMode(large ? QListView::IconMode : QListView::ListMode);
        m_icons->setFlow(large ? QListView::LeftToRight : QListView::TopToBottom);
        const int side = large ? 32 : 16;
        m_icons->setIconSize(QSize(side, side));
        m_icons->setGridSize(
            large ? QSize(fontMetrics().averageCharWidth() * 24, side + fontMetrics().lineSpacing() * 3)
                  : QSize());
        m_views->setCurrentWidget(m_icons);
    }
    // Scrolls the view that has just appeared to the selected entry and gives it the focus.
    MakeCurrent(m_selected);
}

void CConnectionsDlg::StoreWidths() {
    if (m_look != 0) return;
    for (int i = 0; i < kManagerColumns; ++i)
        App().m_settings.titr.at(static_cast<std::size_t>(i)) = m_report->header()->sectionSize(i);
}

void CConnectionsDlg::keyPressEvent(QKeyEvent* event) {
    // Taken before the base class sees it, so that Enter follows the mode: open while browsing,
    // validate while editing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_mode == EntryMode::Browse)
            OnOk();
        else
            OnValidate();
        event->accept();
        return;
    }
    CPaletteDialog::keyPressEvent(event);
}

int CConnectionsDlg::exec() {
    const QString argument = App().m_argument;
    // m_entryName was set when the constructor selected an entry. If the argument names none,
    // another entry is current, the two differ and nothing is confirmed.
    const bool selfConfirm = !argument.isEmpty() && argument == m_entryName;
    if (m_rootMissing) {
        ShowMessageId(kTextRootMissing, parentWidget());  // unattended: standard error, the run ends
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    if (m_confirmAtOnce || selfConfirm) {
        OnOk();
        // OnOk may refuse, for instance when the entry is in use, so the result decides whether
        // the dialog is still needed.
        if (result() == QDialog::Accepted) return QDialog::Accepted;
    }
    if (UnattendedRun()) {
        // Nobody would choose an entry: the run ends here.
        App().FailUnattendedText(kTextNoSuchEntry, DialogTextFormat(kTextNoSuchEntry, argument));
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return CPaletteDialog::exec();
}

}  // namespace orv
