#pragma once
// What the comparison window shows for a node: the icon slot of its state, the text of each
// listing column, the caption and colours of the view's mode. Computed from the live node each
// time a cell is asked for, so the window keeps no copy of node data.
//
// Pure functions of the tree and the entry; any thread may call them while nothing changes the
// tree (the window calls them on its own thread, never while a transfer runs).

#include <string>

#include "connection_entry.h"
#include "texts.h"
#include "tree.h"

namespace orv {

// Icon slots of the state pictures (one picture per slot, 0 .. kIconSlotCount-1).
inline constexpr int kIconSlotCount = 59;
inline constexpr int kSlotNoState = 0;     // three dots; also the tree's leaf item
inline constexpr int kSlotServerRoot = 3;  // the root of a site on a server
inline constexpr int kSlotLocalRoot = 8;   // the root of a site kept in a local folder
inline constexpr int kSlotUpFolder = 30;   // the shown folder's own row
inline constexpr int kSlotFolderShortcutOffset = 9;
inline constexpr int kSlotFileAsciiOffset = 7;
inline constexpr int kSlotFileShortcutOffset = 14;

// The listing's columns and their header texts.
enum ListColumn : int {
    COL_NAME = 0,
    COL_PRESENCE = 1,
    COL_SIZE_FAR = 2,
    COL_SIZE_HERE = 3,
    COL_DATE_FAR = 4,
    COL_DATE_HERE = 5,
};
inline constexpr int kListColumnCount = 6;
int ColumnHeaderText(int column);  // text number of the header of `column`

// Which row of the listing a node stands on: row 0 is the shown folder itself.
enum class ListRow { Child, ShownFolder, ShownRoot };

// The slot of a node shown as a child row or as a folder in the folder tree: its state, with
// the offsets for shortcut folders and for text and shortcut files; an unresolved server link
// has no state to show.
int NodeIconSlot(const memofik& node);
// The root's picture: a local folder (one-letter server URL) or a server.
int RootIconSlot(const ConnectionEntry& entry);
int RowIconSlot(const memofik& node, ListRow row, const ConnectionEntry& entry);

// True when the window marks `node` as a conflict: a file the last run left alone because
// someone else changed the server's copy, or a folder holding one.
bool ShowsConflict(const memofik& node);
// The tool tip of a node's name: the name, and for a conflict what it means.
std::string NameToolTip(const memofik& node, ListRow row, const ConnectionEntry& entry);

// "local folder <-> remote root folder": the root's label in the tree and on its own row.
std::string RootLabel(const ConnectionEntry& entry);
// The text of one cell in the current language.
std::string CellText(const memofik& node, ListRow row, int column, const ConnectionEntry& entry);
// "FH", "F", "H" or empty, from the presence flags.
std::string PresenceText(NodeFlags flags);
// Subtree counts: empty, "1 file", "N files", "1 folder", "N folders" or "N f + M F".
std::string CountsText(std::uint32_t files, std::uint32_t folders);
// A date as the C library's "%c %p" in the locale of `language` (a sensible display when that
// locale is not installed); trailing blanks removed.
std::string DateText(SiteTime time, Language language);

// Command mode of a view: 64 read-only entry, 128 write-only entry, else 4 (normal).
inline constexpr int kModeNoDocument = 1;
inline constexpr int kModeNormal = 4;
inline constexpr int kModeDangerous = 8;
inline constexpr int kModeTodo = 16;
inline constexpr int kModeReadOnly = 64;
inline constexpr int kModeWriteOnly = 128;
int InitialViewMode(const ConnectionEntry& entry);
// Text number of the caption line for the entry's type and direction.
int CaptionTextId(const ConnectionEntry& entry, bool reverse);
// Colour slot of the listing's background; of the caption (cycles by document number).
int ListColourSlot(const ConnectionEntry& entry, bool dangerous);
int CaptionColourSlot(int documentNumber);

}  // namespace orv
