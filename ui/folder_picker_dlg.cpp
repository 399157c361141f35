/*
 * Lets the user choose a folder from a tree of mounted volumes and their subfolders. FillTree
 * rebuilds the volume items and opens the branch that leads to m_path; after that Expand reads a
 * folder when its item is opened, and Collapse throws its children away again. m_path holds the
 * folder to return to: it must be set before a refill, since the tree opens along it, and accept()
 * takes it from the selected item. m_filling silences the expand and collapse handlers while
 * FillTree drives the tree itself.
 */
#include "folder_picker_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStorageInfo>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "dialog_text.h"
#include "message_dlg.h"
#include "name_dlg.h"
#include "vasko_app.h"

namespace orv {

namespace {

constexpr int kHelpContextBase = 0x20000;
constexpr int kOk = 1, kCancel = 2, kHelp = 57670, kLabel = 1109;
constexpr int kTextOk = 1, kTextQuit = 2, kTextHelp = 1055, kTextToCreate = 1112, kTextCreatePrompt = 786;
constexpr int kTextNewFolder = 3240, kTextShowHidden = 3241, kTextCannotCreate = 3242;
// Only this much of a ".hidden" file is read.
constexpr qint64 kHiddenListLimit = 64 * 1024;

enum Role { kPathRole = Qt::UserRole, kVolumeRole };

// The desktop theme's icon wins; the built-in resource `own` is used when the theme has none of
// that name.
QIcon ThemeOr(const char* name, const QString& own) {
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    return icon.isNull() ? QIcon(own) : icon;
}

QIcon VolumeIcon(VolumeKind kind) {
    switch (kind) {
        case VolumeKind::Removable:
            return ThemeOr("drive-removable-media",
                           QStringLiteral(":/icons/places/drive-removable-media.svg"));
        case VolumeKind::Optical:
            return ThemeOr("media-optical", QStringLiteral(":/icons/places/media-optical.svg"));
        case VolumeKind::Network:
            return ThemeOr("folder-remote", QStringLiteral(":/icons/places/folder-remote.svg"));
        case VolumeKind::Ram:
            return ThemeOr("media-memory", QStringLiteral(":/icons/places/media-memory.svg"));
        case VolumeKind::Fixed:
            // Fixed leaves the switch for the hard disk icon below, which also serves any value
            // without a case.
            break;
    }
    return ThemeOr("drive-harddisk", QStringLiteral(":/icons/places/drive-harddisk.svg"));
}

// A closed folder, open while it is the selected one.
QIcon FolderIcon() {
    // Built once and shared by all folder items. Item views draw a selected row with the Selected
    // pixmaps, so the folder opens and closes with the selection without any code of the dialog
    // running.
    static const QIcon icon = [] {
        const QIcon closed = ThemeOr("folder", QStringLiteral(":/icons/state/folder.svg"));
        const QIcon open = ThemeOr("folder-open", QStringLiteral(":/icons/places/folder-open.svg"));
        QIcon both;
        for (int size : {16, 22, 24, 32, 48}) {
            both.addPixmap(closed.pixmap(size), QIcon::Normal);
            both.addPixmap(open.pixmap(size), QIcon::Selected);
        }
        return both;
    }();
    return icon;
}

// The names listed in the folder's ".hidden" file, one to a line, with blank lines skipped. A file
// that is absent or cannot be opened gives an empty list, so nothing is hidden by it.
QStringList HiddenList(const QString& folder) {
    QFile file(folder + QStringLiteral("/.hidden"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList names;
    for (const QByteArray& line : file.read(kHiddenListLimit).split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty()) names << name;
    }
    return names;
}

// Adds the slash only where it is missing: "/" and "home" give "/home", not "//home". An empty
// name yields the folder with a closing slash, which Collapse uses as a prefix.
QString ChildPath(const QString& parent, const QString& name) {
    return parent.endsWith(u'/') ? parent + name : parent + u'/' + name;
}

// The slash is part of the prefix test, so "/dev/shm" is matched by "/dev" while "/devel" is not.
bool UnderSystemPlace(const QString& root) {
    for (const char* place : {"/proc", "/sys", "/dev", "/run", "/snap", "/boot", "/var/lib"}) {
        const QString p = QString::fromLatin1(place);
        if (root == p || root.startsWith(p + u'/')) return true;
    }
    return false;
}

bool IsNetworkType(const QByteArray& type) {
    static const char* const kNetwork[] = {"nfs",   "nfs4",       "cifs",  "smbfs",       "smb3",
                                           "sshfs", "fuse.sshfs", "davfs", "fuse.davfs2", "9p",
                                           "afs",   "ncpfs",      "ceph",  "glusterfs",   "fuse.rclone"};
    return std::any_of(std::begin(kNetwork), std::end(kNetwork), [&](const char* t) { return type == t; });
}

// The block device of a partition says whether it is removable (/sys/block/sdb/removable).
bool RemovableDevice(const QByteArray& device) {
    if (!device.startsWith("/dev/")) return false;
    QString name = QString::fromLatin1(device.mid(5));
    // Shortens the name from its end until a flag file opens, because partitions have no entry of
    // their own in /sys/block. For "/dev/sdb1" it tries "sdb1", which is not there, then "sdb",
    // whose flag decides. When no prefix opens, the device counts as not removable.
    for (int cut = name.size(); cut > 0; --cut) {
        QFile flag(QStringLiteral("/sys/block/%1/removable").arg(name.left(cut)));
        if (flag.open(QIODevice::ReadOnly)) return flag.read(4).trimmed() == "1";
    }
    return false;
}

}  // namespace

// The order of the tests matters: the file system type is asked before the removable flag, so a
// network share mounted below /media is Network and an iso9660 disc is Optical, even though the
// caller passes true for both.
VolumeKind ClassifyVolume(const QByteArray& type, const QByteArray& device, bool removableDevice) {
    if (type == "tmpfs" || type == "ramfs") return VolumeKind::Ram;
    if (IsNetworkType(type)) return VolumeKind::Network;
    if (type == "iso9660" || type == "udf" || device.startsWith("/dev/sr") || device.startsWith("/dev/cdrom"))
        return VolumeKind::Optical;
    if (removableDevice) return VolumeKind::Removable;
    return VolumeKind::Fixed;
}

// Builds the list with "/" in front and then filters what the system reports as mounted. System
// places and squashfs images are dropped first; of the rest, network shares stay wherever they are
// mounted, and other volumes must lie in a place meant for the user.
std::vector<PickerVolume> SystemVolumes() {
    std::vector<PickerVolume> out{{QStringLiteral("/"), {}, VolumeKind::Fixed}};
    const QString home = QDir::homePath();
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        const QString root = s.rootPath();
        if (!s.isValid() || root == u"/" || UnderSystemPlace(root) || s.fileSystemType() == "squashfs")
            continue;
        const bool network = IsNetworkType(s.fileSystemType());
        // Below the home folder only the first part of the path is looked at: with home "/home/u",
        // a mount at "/home/u/disk" counts and one at "/home/u/.cache/x" does not.
        const bool userPlace = root.startsWith(QStringLiteral("/media/")) ||
                               root.startsWith(QStringLiteral("/run/media/")) ||
                               (root.startsWith(home + u'/') && !root.mid(home.size() + 1).startsWith(u'.'));
        if (!userPlace && !network) continue;
        const bool removable = root.startsWith(QStringLiteral("/media/")) ||
                               root.startsWith(QStringLiteral("/run/media/")) || RemovableDevice(s.device());
        // displayName() falls back to the mount point when the volume has no name; the label is
        // then left empty so that AddVolume does not show the path twice.
        const QString name = s.displayName() == root ? QString() : s.displayName();
        out.push_back({root, name, ClassifyVolume(s.fileSystemType(), s.device(), removable)});
    }
    // Sorting starts at the second entry, which keeps "/" first.
    std::sort(out.begin() + 1, out.end(),
              [](const PickerVolume& a, const PickerVolume& b) { return a.root < b.root; });
    return out;
}

bool IsHiddenFolderName(const QString& name, const QStringList& hiddenList) {
    return name.startsWith(u'.') || hiddenList.contains(name);
}

CFolderPickerDlg::CFolderPickerDlg(int titleText, const QString& path, QWidget* parent,
                                   std::vector<PickerVolume> volumes)
    : CPaletteDialog(kFolderPickerDialog, parent),
      m_titleText(titleText),
      m_path(path.isEmpty() ? QString() : QDir::cleanPath(path)),
      m_volumes(std::move(volumes)) {
    setObjectName(QStringLiteral("folderPicker"));
    auto* label = new QLabel(this);
    SetControl(kLabel, label);
    AddLabel(kLabel);

    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setUniformRowHeights(true);
    m_tree->setMinimumSize(m_tree->fontMetrics().averageCharWidth() * 48,
                           m_tree->fontMetrics().lineSpacing() * 18);
    // The column grows with its contents and the last section is not stretched, so deep or long
    // names can be scrolled to sideways instead of being cut off.
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(false);
    label->setBuddy(m_tree);
    SetControl(kPickerTree, m_tree);
    // An item whose folder turns out to have nothing to show is closed again at once. While
    // FillTree runs the handler stays out, since FillTree calls Expand itself before it opens an
    // item.
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!m_filling && !Expand(item)) item->setExpanded(false);
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { Collapse(item); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
    // Only a folder without an expand button is accepted by double click; on the others the double
    // click opens or closes the branch, as the tree does by default.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item->childIndicatorPolicy() == QTreeWidgetItem::DontShowIndicator) accept();
    });

    m_current = new QLineEdit(this);
    m_current->setReadOnly(true);
    SetControl(kPickerCurrent, m_current);

    m_hidden = new QCheckBox(this);
    SetControl(kPickerShowHidden, m_hidden);
    AddCaption(kPickerShowHidden, kTextShowHidden);
    connect(m_hidden, &QCheckBox::toggled, this, [this](bool on) {
        // Ends the call that comes from the constructor's setChecked, where m_showHidden already
        // has the new value; without it the tree would be filled twice at the start.
        if (on == m_showHidden) return;
        // The refill deletes all items, so the selected path is saved first and the new tree opens
        // there again.
        if (QTreeWidgetItem* item = m_tree->currentItem()) m_path = item->data(0, kPathRole).toString();
        m_showHidden = on;
        FillTree();
    });
    // The file managers' key for hidden files.
    auto* toggle = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    connect(toggle, &QShortcut::activated, m_hidden, &QCheckBox::toggle);

    auto* buttons = new QDialogButtonBox(this);
    auto* create = new QPushButton(this);
    create->setIcon(DialogIcon("folder-new", QStyle::SP_FileDialogNewFolder));
    // Keeps Enter for the OK button: a push button in a dialog otherwise becomes the default one
    // while it has the focus.
    create->setAutoDefault(false);
    QPushButton* help = buttons->addButton(QString(), QDialogButtonBox::HelpRole);
    help->setIcon(DialogIcon("help-contents", QStyle::SP_DialogHelpButton));
    QPushButton* ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    ok->setIcon(DialogIcon("dialog-ok", QStyle::SP_DialogOkButton));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    cancel->setIcon(DialogIcon("dialog-cancel", QStyle::SP_DialogCancelButton));
    for (auto [id, button, caption, tooltip] :
         {std::tuple{kPickerNewFolder, create, kTextNewFolder, kTextToCreate},
          std::tuple{kHelp, help, kTextHelp, kTextHelp}, std::tuple{kOk, ok, kTextOk, kTextOk},
          std::tuple{kCancel, cancel, kTextQuit, kTextQuit}}) {
        SetControl(id, button);
        AddCaption(id, caption);
        AddTooltip(id, tooltip);
    }
    connect(create, &QPushButton::clicked, this, &CFolderPickerDlg::NewFolder);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFolderPickerDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [] { App().ShowHelp(kHelpContextBase + kFolderPickerDialog); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_current);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(create);
    bottom->addWidget(m_hidden);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    // A starting folder inside a hidden one shows the hidden folders, or it could not be shown.
    for (const QString& part : m_path.split(u'/', Qt::SkipEmptyParts))
        if (part.startsWith(u'.')) m_showHidden = true;
    // Set before InitPaletteDialog and FillTree, so that the first filling already follows the
    // right setting.
    m_hidden->setChecked(m_showHidden);
    InitPaletteDialog();
    FillTree();
}

void CFolderPickerDlg::TextsApplied() {
    setWindowTitle(DialogText(m_titleText));
}

QString CFolderPickerDlg::CurrentText() const {
    return m_current->text();
}

// Goes through the check box, so its handler updates m_showHidden and refills the tree; setting
// the state it already has does nothing.
void CFolderPickerDlg::SetShowHidden(bool on) {
    m_hidden->setChecked(on);
}

// No dummy child is added, only the expand button is forced to show. Expand relies on this, as it
// takes any child for proof that the folder has been read.
void CFolderPickerDlg::AddPlaceholder(QTreeWidgetItem* item) const {
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void CFolderPickerDlg::AddVolume(const PickerVolume& volume) {
    auto* item = new QTreeWidgetItem(m_tree);
    item->setText(
        0, volume.label.isEmpty() ? volume.root : volume.label + QStringLiteral(" (") + volume.root + u')');
    item->setIcon(0, VolumeIcon(volume.kind));
    item->setData(0, kPathRole, volume.root);
    item->setData(0, kVolumeRole, true);
    item->setToolTip(0, volume.root);
    // Removable and optical volumes are not read before the user opens them.
    const bool lazy = volume.kind == VolumeKind::Removable || volume.kind == VolumeKind::Optical;
    // `lazy` is tested first, so HasSubFolders does not touch the disk for a removable or optical
    // volume; such a volume gets its button whether it has folders or not.
    item->setChildIndicatorPolicy(lazy || HasSubFolders(volume.root) ? QTreeWidgetItem::ShowIndicator
                                                                     : QTreeWidgetItem::DontShowIndicator);
}

// Starts over from m_volumes and ends with the deepest item found on the way to m_path selected.
// If no volume holds m_path, as with an empty path, nothing is selected.
void CFolderPickerDlg::FillTree() {
    m_filling = true;
    m_tree->clear();
    QTreeWidgetItem* deepest = nullptr;
    int deepestLength = -1;
    for (const PickerVolume& v : m_volumes) {
        AddVolume(v);
        // The slash after the root keeps "/media/usb2" from being taken for a folder of
        // "/media/usb". The root "/" already ends in one and needs its own test.
        const bool holds =
            m_path == v.root || (v.root == u"/" ? m_path.startsWith(u'/') : m_path.startsWith(v.root + u'/'));
        // The longest matching root wins. For "/media/usb/docs" both "/" (length 1) and
        // "/media/usb" (length 10) match; the second is taken, and "/docs" remains to be walked
        // below.
        if (holds && v.root.size() > deepestLength) {
            deepest = m_tree->topLevelItem(m_tree->topLevelItemCount() - 1);
            deepestLength = static_cast<int>(v.root.size());
        }
    }
    // Open the tree along the starting folder, as far as its folders exist.
    QTreeWidgetItem* target = deepest;
    if (deepest) {
        const QString rest = m_path.mid(deepestLength);
        for (const QString& part : rest.split(u'/', Qt::SkipEmptyParts)) {
            // The walk stops at the first part that cannot be read or found, for instance a
            // deleted or hidden folder, and the last item reached becomes the selection.
            if (!Expand(target)) break;
            target->setExpanded(true);
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < target->childCount() && !next; ++i)
                if (target->child(i)->text(0) == part) next = target->child(i);
            if (!next) break;
            target = next;
        }
    }
    // Cleared before the selection is made; from here on the user's opening and closing of items
    // is handled again.
    m_filling = false;
    if (target) {
        m_tree->setCurrentItem(target);
        m_tree->scrollToItem(target);
        m_tree->setFocus();
    }
    // Called directly as well, because without a target no selection signal can be counted on to
    // empty the path line.
    SelectionChanged();
}

// Reads the subfolders of an item once and returns whether it has any to show. Children already
// present are kept as they are, so a fresh read needs Collapse or FillTree to remove them first.
bool CFolderPickerDlg::Expand(QTreeWidgetItem* item) {
    if (item->childCount() > 0) return true;
    const QString folder = item->data(0, kPathRole).toString();
    const QStringList names = SubFolders(folder);
    if (names.isEmpty()) {
        // Refused: a volume keeps its button to be tried again (a disc put in later).
        if (!item->data(0, kVolumeRole).toBool())
            item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        return false;
    }
    for (const QString& name : names) {
        auto* child = new QTreeWidgetItem(item);
        const QString path = ChildPath(folder, name);
        child->setText(0, name);
        child->setIcon(0, FolderIcon());
        child->setData(0, kPathRole, path);
        // Looks one level further down, so that a folder without visible subfolders shows no
        // expand button.
        child->setChildIndicatorPolicy(HasSubFolders(path) ? QTreeWidgetItem::ShowIndicator
                                                           : QTreeWidgetItem::DontShowIndicator);
    }
    return true;
}

void CFolderPickerDlg::Collapse(QTreeWidgetItem* item) {
    if (m_filling) return;
    // Read again at the next opening: the disk may have changed meanwhile.
    const bool current = m_tree->currentItem() && m_tree->currentItem() != item &&
                         m_tree->currentItem()
                             ->data(0, kPathRole)
                             .toString()
                             .startsWith(ChildPath(item->data(0, kPathRole).toString(), QString()));
    // Must come before the children are deleted: a selection inside the closed branch moves up to
    // the closed folder. The prefix ends in a slash, so closing "/home/a" leaves a selection in
    // "/home/ab" alone.
    if (current) m_tree->setCurrentItem(item);
    // takeChildren() hands the items over to the caller, so they have to be deleted here.
    qDeleteAll(item->takeChildren());
    const bool volume = item->data(0, kVolumeRole).toBool();
    if (volume || HasSubFolders(item->data(0, kPathRole).toString()))
        AddPlaceholder(item);
    else
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// Hidden folders are always requested and then filtered here, because the names in a ".hidden"
// file are unknown to QDir. The sorting follows the user's locale and ignores case.
QStringList CFolderPickerDlg::SubFolders(const QString& folder) const {
    QDir dir(folder);
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                      QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    if (!m_showHidden) {
        const QStringList hidden = HiddenList(folder);
        names.removeIf([&](const QString& n) { return IsHiddenFolderName(n, hidden); });
    }
    return names;
}

// Answers the same question as SubFolders without listing everything: it returns at the first
// folder that would be shown. Both must apply the same hiding rule, or expand buttons would not
// match what Expand finds.
bool CFolderPickerDlg::HasSubFolders(const QString& folder) const {
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    QStringList hidden;
    bool hiddenRead = false;
    while (it.hasNext()) {
        const QString name = it.nextFileInfo().fileName();
        if (!m_showHidden) {
            if (name.startsWith(u'.')) continue;
            // The ".hidden" file is read at most once, and only when a folder without a leading
            // dot turns up.
            if (!hiddenRead) {
                hidden = HiddenList(folder);
                hiddenRead = true;
            }
            if (hidden.contains(name)) continue;
        }
        return true;
    }
    return false;
}

// Searches the existing items only and compares the paths as text, so a folder in a branch that is
// closed or not yet read gives null.
QTreeWidgetItem* CFolderPickerDlg::ItemOf(const QString& path) const {
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kPathRole).toString() == path) return *it;
    return nullptr;
}

void CFolderPickerDlg::SelectionChanged() {
    QTreeWidgetItem* item = m_tree->currentItem();
    m_current->setText(item ? item->data(0, kPathRole).toString() : QString());
}

void CFolderPickerDlg::NewFolder() {
    QTreeWidgetItem* item = m_tree->currentItem();
    // Without a selected item the new folder goes into the starting folder; without that either,
    // there is no place for it and nothing happens.
    const QString base = item ? item->data(0, kPathRole).toString() : m_path;
    if (base.isEmpty()) return;
    QString name;
    if (!AskName(DialogTextFormat(kTextCreatePrompt, base), name, this) || name.isEmpty()) return;
    const QString made = ChildPath(base, name);
    // mkdir makes a single level and also fails when the folder exists. The user then gets a
    // message, and both m_path and the tree stay as they were.
    if (!QDir().mkdir(made)) {
        ShowMessageFormat(kTextCannotCreate, made, this);
        return;
    }
    m_path = made;
    if (!m_showHidden && name.startsWith(u'.')) {
        m_hidden->setChecked(true);  // refills the tree
        return;
    }
    // The refill reads the parent folder again and walks along m_path, so a new "/home/u/sites"
    // appears and is selected.
    FillTree();
}

// The selected item replaces m_path; without one the starting folder stands. Returning early
// leaves the dialog open.
void CFolderPickerDlg::accept() {
    if (QTreeWidgetItem* item = m_tree->currentItem()) m_path = item->data(0, kPathRole).toString();
    // The whole system is no folder to keep a site or the program in.
    if (m_path.isEmpty() || m_path == u"/") return;
    CPaletteDialog::accept();
}

// Each call looks up the mounted volumes afresh through the constructor's default argument. An
// unattended run gets the same empty answer as a cancelled dialog, without a window being shown.
QString PickFolder(QWidget* parent, int titleText, const QString& start) {
    if (UnattendedRun()) return {};
    CFolderPickerDlg dialog(titleText, start, parent);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.Path();
}

}  // namespace orv
