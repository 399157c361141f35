#pragma once
// The selection properties of the comparison window, without the window: what a selection of
// nodes is on each side (paths, sizes, counts, dates), its flags as three-state values, and the
// user's changes and chosen action applied through the tree and the document.
//
//     SelectionSummary shown = SummarizeSelection(doc, nodes);
//     ... the dialog shows `shown` and gives back a SelectionChoice ...
//     SelectionChange change = ApplySelectionChoice(doc, shown, choice);   // flags, tree actions
//     if (IsTransferAction(choice.action)) { RunSelectionTransfer(...); change = Structure; }
//     FinishSelectionChange(doc, change);                                   // refresh and save
//
// The nodes are borrowed from the document's tree; the actions "needs update" and "up to date"
// may destroy nodes of the current folder, so a window shows none of them until it refills.

#include <cstdint>
#include <string>
#include <vector>

#include "node_flags.h"
#include "vasko_doc.h"

namespace orv {

class memodir;
class memofik;
struct ConnectionEntry;

// A three-state box: the flag is off on every node, on on every node, or differs (mixed: the
// flag is then left as it is on each node).
enum TriState : int { TS_OFF = 0, TS_ON = 1, TS_MIXED = 2 };

// The action of the button that closed the dialog.
enum SelectionAction : int {
    SA_APPLY = 0,             // only the changed flags
    SA_TODO = 1,              // the to-do list of the selection
    SA_NEEDS_UPDATE = 2,      // forget the server's side: everything is to send again
    SA_UP_TO_DATE = 3,        // the server holds what is here
    SA_UPDATE = 4,            // update the selection (in the direction of the document)
    SA_READ_LISTINGS = 6,     // read the remote listings of the selection
    SA_RENAME = 7,            // give the server file of a rename pair the local file's name
    SA_CLEAR_INCIDENTS = 12,  // clear the incident flags
    SA_RESOLVE_LINKS = 14,    // resolve the remote links of the selection
};

// The update mode list: no item chosen, or the fourth item "multiples actions", leaves the
// modes as they are.
inline constexpr int kModeUnchanged = -1;

struct SelectionSide {
    std::vector<std::string> paths;  // in selection order
    double size = 0;
    std::uint32_t files = 0;
    std::uint32_t folders = 0;
    bool hasDate = false;  // one file (or a rename pair) present on this side
    SiteTime date = 0;
};

struct SelectionSummary {
    // The selection: a rename pair holds the server-only file first, the local-only one second.
    std::vector<memofik*> nodes;
    SelectionSide web;    // the server's side
    SelectionSide local;  // the local folder's side
    TriState deny = TS_OFF;
    TriState ignore = TS_OFF;
    TriState ignoreByParameters = TS_OFF;  // shown only
    TriState ignoreInherited = TS_OFF;     // shown only
    TriState import = TS_OFF;
    TriState importInherited = TS_OFF;  // shown only
    TriState eraseSources = TS_OFF;     // folders count as not having it
    int updateMode = kModeUnchanged;    // the common mode, or kModeUnchanged when they differ
    bool showHereUpdate = false;        // the update goes to the local folder (reverse or import)
    bool renamePossible = false;
    bool incidentPresent = false;
    bool linkPresent = false;  // a node present on the server carries a remote link
    bool restricted = false;   // neither two-way FTP nor two-way local: no import, deny, erase

    int Count() const { return static_cast<int>(nodes.size()); }
};

// What the user left in the dialog.
struct SelectionChoice {
    TriState deny = TS_MIXED;
    TriState ignore = TS_MIXED;
    TriState import = TS_MIXED;
    TriState eraseSources = TS_MIXED;
    int updateMode = kModeUnchanged;
    int action = SA_APPLY;
};

enum class SelectionChange {
    None,       // nothing changed: nothing to save
    Flags,      // flags only: save, no new comparison
    Structure,  // the comparison changes: refresh, save and refill the window
};

// The node's path on the server, as the dialog shows it: ".lnk" out and, with the entry's
// ".noext" option, a trailing ".noext" out ("/" for the root).
std::string SelectionRemotePath(const memofik& node, const ConnectionEntry& entry);
// Its local path: the local folder and the relative path, shortcuts followed.
std::string SelectionLocalPath(const memofik& node, const ConnectionEntry& entry);

// Fills the dialog's fields for `nodes` (at least one; the caller passes the shown folder when
// no row is selected).
SelectionSummary SummarizeSelection(CVaskoDoc& doc, std::vector<memofik*> nodes);

// The flag steps (ignore, import, deny, erase sources, update mode: each only when its box is
// not mixed and differs from what was shown) and the actions that change the tree alone (clear
// incidents, needs update, up to date). The transfer actions and the to-do list are the
// caller's. Saves nothing.
SelectionChange ApplySelectionChoice(CVaskoDoc& doc, const SelectionSummary& shown,
                                     const SelectionChoice& choice);

// Read listings, resolve links, rename: the transfer dialog runs them. Other actions: NothingToDo.
bool IsTransferAction(int action);
RunOutcome RunSelectionTransfer(CVaskoDoc& doc, const SelectionSummary& shown, int action);

// Structure: RefreshAndSave; Flags: Save; None: nothing. True when nothing failed.
bool FinishSelectionChange(CVaskoDoc& doc, SelectionChange change);

}  // namespace orv
