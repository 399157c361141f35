/*
 * Produces what the site list shows for a node: its order among its siblings, icon, cell texts,
 * tool tip and colours. SortForDisplay puts a folder's children in order, and the other functions
 * only read the node and the entry. CellText is the centre for text and passes presence, sizes,
 * counts and dates to the small helpers, while RowIconSlot does the same for icons. The kind of
 * row matters in both, since the shown root and the shown folder are drawn differently from a
 * child.
 */
#include "listing_cells.h"

#include <algorithm>

#include "date_text.h"

namespace orv {

namespace {

// These numbers are keys for LoadText, so each must stay in step with the text table, including
// the number of %s places that CountsText fills.
constexpr int kTextFiles = 510;         // "%s files"
constexpr int kTextOneFile = 511;       // "1 file"
constexpr int kTextOneFolder = 815;     // "1 folder"
constexpr int kTextFolders = 816;       // "%s folders"
constexpr int kTextFilesFolders = 817;  // "%s f + %s F"
constexpr int kTextBoth = 637;
constexpr int kTextFarOnly = 638;
constexpr int kTextHereOnly = 639;
constexpr int kTextCaptionBase = 450;
constexpr int kTextCaptionReverseFtp = 459;
constexpr int kTextCaptionReverseLocal = 460;
constexpr int kTextFileConflict = 898;
constexpr int kTextFolderConflict = 899;

// Case-blind byte order of two paths (ASCII letters folded; other bytes by value).
int CompareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, so that bytes above 127 sort after ASCII whether or not plain char is signed.
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return x < y ? -1 : 1;
    }
    // When one path is the start of the other, the shorter comes first. Paths that differ only in
    // ASCII case compare equal.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool DisplayBefore(const std::unique_ptr<memofik>& a, const std::unique_ptr<memofik>& b) {
    // Two null slots give false both ways, as the sort needs from a strict order.
    if (!a || !b) return a && !b;  // null slots last
    if (a->IsFolder() != b->IsFolder()) return a->IsFolder();
    return CompareNoCase(a->m_path, b->m_path) < 0;
}

// The locales of the two languages, opened once; null when not installed.
std::string SizeOr(bool present, double size) {
    return present ? FormatSize(size) : std::string{};
}

}  // namespace

// Returns the index of the first child that is not a folder, which is also the number of folders.
// It gives 0 without sorting when m_index is set or there are no children.
int memodir::SortForDisplay() {
    if (m_index || m_childCount == 0) return 0;
    auto* first = m_children.get();
    auto* last = first + m_childCount;
    // The stable sort keeps the present order of paths that differ only in case, so repeated calls
    // do not swap them.
    if (!std::is_sorted(first, last, DisplayBefore)) std::stable_sort(first, last, DisplayBefore);
    // The binary search relies on the order just made: folders first, then files, then null slots,
    // for which the test is false as well.
    const auto* firstFile = std::partition_point(
        first, last, [](const std::unique_ptr<memofik>& c) { return c && c->IsFolder(); });
    return static_cast<int>(firstFile - first);
}

int ColumnHeaderText(int column) {
    // Headers are consecutive texts from 504 on, so the order of the columns must follow that of
    // the texts. A column out of range gives 0.
    return column >= 0 && column < kListColumnCount ? 504 + column : 0;
}

int NodeIconSlot(const memofik& node) {
    // A link that is not resolved shows no state, whatever its other flags say.
    if ((node.m_flags & NF_LINK) && !(node.m_flags & NF_LINK_RESOLVED)) return kSlotNoState;
    int slot = static_cast<int>(node.State());
    if (slot == 0) return kSlotNoState;
    const bool shortcut = (node.m_flags & NF_SHORTCUT) != 0;
    // Folders have their own shortcut offset and ignore NF_ASCII; for files the two offsets add
    // up.
    if (node.IsFolder()) return shortcut ? slot + kSlotFolderShortcutOffset : slot;
    const bool ascii = (node.m_flags & NF_ASCII) != 0;
    if (ascii && shortcut) return slot + kSlotFileAsciiOffset + kSlotFileShortcutOffset;
    if (shortcut) return slot + kSlotFileShortcutOffset;
    if (ascii) return slot + kSlotFileAsciiOffset;
    return slot;
}

int RootIconSlot(const ConnectionEntry& entry) {
    // A server of one letter is a local emulation, not a host name.
    return entry.serverUrl.size() == 1 ? kSlotLocalRoot : kSlotServerRoot;
}

int RowIconSlot(const memofik& node, ListRow row, const ConnectionEntry& entry) {
    switch (row) {
        case ListRow::ShownRoot:
            return RootIconSlot(entry);
        case ListRow::ShownFolder:
            return kSlotUpFolder;
        case ListRow::Child:
            break;
    }
    const int slot = NodeIconSlot(node);
    // State plus offsets is a computed number, so it is checked here before it can be used as an
    // index into the icons.
    return slot >= 0 && slot < kIconSlotCount ? slot : kSlotNoState;
}

bool ShowsConflict(const memofik& node) {
    // A folder shows a conflict for what lies below it, through its counter; its own NF_CONFLICT
    // flag is not looked at.
    if (node.IsFolder()) return static_cast<const memodir&>(node).m_conflictsBelow > 0;
    return (node.m_flags & NF_CONFLICT) != 0;
}

std::string NameToolTip(const memofik& node, ListRow row, const ConnectionEntry& entry) {
    std::string tip = CellText(node, row, COL_NAME, entry);
    if (ShowsConflict(node)) {
        tip += '\n';
        tip += LoadText(node.IsFolder() ? kTextFolderConflict : kTextFileConflict);
    }
    return tip;
}

std::string RootLabel(const ConnectionEntry& entry) {
    return entry.localFolder + " <-> " + entry.subAccountFolder;
}

std::string PresenceText(NodeFlags flags) {
    const bool here = (flags & NF_HERE) != 0;
    const bool far = (flags & NF_FAR) != 0;
    if (here && far) return LoadText(kTextBoth);
    if (far) return LoadText(kTextFarOnly);
    if (here) return LoadText(kTextHereOnly);
    return {};
}

std::string CountsText(std::uint32_t files, std::uint32_t folders) {
    if (files == 0 && folders == 0) return {};
    if (folders == 0)
        return files == 1 ? LoadText(kTextOneFile) : FormatText(LoadText(kTextFiles), FormatNumber(files));
    if (files == 0)
        return folders == 1 ? LoadText(kTextOneFolder)
                            : FormatText(LoadText(kTextFolders), FormatNumber(folders));
    // Two steps, one for each %s: the inner call puts in the files, the outer one the folders.
    // With 12 and 3, "%s f + %s F" becomes "12 f + 3 F".
    return FormatText(FormatText(LoadText(kTextFilesFolders), FormatNumber(files)), FormatNumber(folders));
}

std::string DateText(SiteTime time, Language language) {
    return FormatDateTime(time, language);
}

std::string CellText(const memofik& node, ListRow row, int column, const ConnectionEntry& entry) {
    switch (column) {
        case COL_NAME:
            if (row == ListRow::ShownRoot) return RootLabel(entry);
            if (row == ListRow::ShownFolder) return node.m_path;
            return node.DisplayName();
        case COL_PRESENCE:
            return PresenceText(node.m_flags);
        case COL_SIZE_FAR:
            // A side the node is absent from gives an empty cell, so it differs from a file of
            // size zero.
            return SizeOr((node.m_flags & NF_FAR) != 0, node.m_sizeFar);
        case COL_SIZE_HERE:
            return SizeOr((node.m_flags & NF_HERE) != 0, node.m_sizeHere);
        case COL_DATE_FAR:
        case COL_DATE_HERE: {
            const bool far = column == COL_DATE_FAR;
            // Folders have no date in these columns: they show the counts of files and folders on
            // that side instead.
            if (node.IsFolder()) {
                const auto& folder = static_cast<const memodir&>(node);
                return far ? CountsText(folder.m_filesFar, folder.m_foldersFar)
                           : CountsText(folder.m_filesHere, folder.m_foldersHere);
            }
            if (!(node.m_flags & (far ? NF_FAR : NF_HERE))) return {};
            return DateText(far ? node.m_dateFar : node.m_dateHere, CurrentLanguage());
        }
        default:
            return {};
    }
}

int InitialViewMode(const ConnectionEntry& entry) {
    if (entry.connectionType == CT_FTP_READ) return kModeReadOnly;
    if (entry.connectionType == CT_FTP_WRITE) return kModeWriteOnly;
    return kModeNormal;
}

int CaptionTextId(const ConnectionEntry& entry, bool reverse) {
    // Only CT_FTP_BOTH and CT_LOCAL have a reversed caption. For other types `reverse` has no
    // effect and the caption is the base number plus the type, so the type values must follow the
    // order of the texts.
    if (reverse && entry.connectionType == CT_FTP_BOTH) return kTextCaptionReverseFtp;
    if (reverse && entry.connectionType == CT_LOCAL) return kTextCaptionReverseLocal;
    return kTextCaptionBase + entry.connectionType;
}

int ListColourSlot(const ConnectionEntry& entry, bool dangerous) {
    // The one-way connection types come first, so their colour stays the same even when
    // `dangerous` is set.
    if (entry.connectionType == CT_FTP_READ) return 11;
    if (entry.connectionType == CT_FTP_WRITE) return 10;
    return dangerous ? 8 : 7;
}

int CaptionColourSlot(int documentNumber) {
    // The second + 12 and % 12 bring a negative remainder back into 0 to 11: document 1 gives 4, 9
    // gives 0, and -5 gives -2 and then 10. Colours repeat after twelve documents.
    return ((documentNumber + 3) % 12 + 12) % 12;
}

}  // namespace orv
