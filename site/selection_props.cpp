/*
 * Condenses a set of tree nodes into the paths, totals and flag states a dialog shows, then writes
 * the user's answers back to the same nodes. SummarizeSelection takes a snapshot that keeps the
 * node pointers; ApplySelectionChoice compares the choice with it, edits flags or the tree, and
 * returns how far the change reaches. FinishSelectionChange turns that grade into a refresh, a
 * save or nothing, while RunSelectionTransfer passes the pointers on to the document. A snapshot
 * is therefore usable only as long as its nodes live.
 */
#include "selection_props.h"

#include <algorithm>
#include <utility>

#include "connection_entry.h"
#include "tree.h"

namespace orv {

namespace {

bool Has(const memofik& node, NodeFlags bit) {
    return (node.m_flags & bit) != 0;
}

TriState StateOfCount(std::size_t with, std::size_t all) {
    // The zero test comes first, so an empty set reads as off although 0 == 0. Of three nodes, 0
    // gives off, 3 gives on, 2 gives mixed.
    if (with == 0) return TS_OFF;
    return with == all ? TS_ON : TS_MIXED;
}

// Each box: 1 when every node has the flag, 0 when none has it, 2 otherwise.
TriState Common(const std::vector<memofik*>& nodes, NodeFlags bit, bool foldersNever = false) {
    const auto with =
        static_cast<std::size_t>(std::count_if(nodes.begin(), nodes.end(), [&](const memofik* n) {
            // With foldersNever a folder still counts in the total, so one flagged file beside one
            // folder is 1 of 2: mixed.
            return Has(*n, bit) && !(foldersNever && n->IsFolder());
        }));
    return StateOfCount(with, nodes.size());
}

bool HasLinkText(const memofik& node) {
    return Has(node, NF_LINK) && !node.m_linkTarget.empty();
}

// Both this and FarOnly are false for a node present on both sides or on neither.
bool HereOnly(const memofik& n) {
    return Has(n, NF_HERE) && !Has(n, NF_FAR);
}
bool FarOnly(const memofik& n) {
    return Has(n, NF_FAR) && !Has(n, NF_HERE);
}

// `from` must not be empty, because front() is read below; SummarizeSelection returns before this
// call when nothing is selected.
void FillBoxes(SelectionSummary& s, const std::vector<memofik*>& from) {
    s.deny = Common(from, NF_DENY);
    s.ignore = Common(from, NF_IGNORE);
    s.ignoreByParameters = Common(from, NF_IGNORE_PARAMS);
    s.ignoreInherited = Common(from, NF_IGNORE_INHERITED);
    s.import = Common(from, NF_IMPORT);
    s.importInherited = Common(from, NF_IMPORT_INHERITED);
    s.eraseSources = Common(from, NF_ERASE_SOURCES, true);
    const UpdateMode first = ModeOf(from.front()->m_flags);
    const bool same =
        std::all_of(from.begin(), from.end(), [&](const memofik* n) { return ModeOf(n->m_flags) == first; });
    // Differing modes give kModeUnchanged, which is negative and so fails the range test in
    // ApplySelectionChoice if it comes back untouched.
    s.updateMode = same ? static_cast<int>(first) : kModeUnchanged;
    s.incidentPresent =
        std::any_of(from.begin(), from.end(), [](const memofik* n) { return Has(*n, NF_INCIDENT); });
}

void SetOnEach(const std::vector<memofik*>& nodes, NodeFlags bit, bool on) {
    for (memofik* n : nodes) n->m_flags = on ? (n->m_flags | bit) : (n->m_flags & ~bit);
}

// A box asks for a change when it is not mixed and differs from what was shown.
bool Changed(TriState chosen, TriState shown) {
    return chosen != TS_MIXED && chosen != shown;
}

}  // namespace

std::string SelectionRemotePath(const memofik& node, const ConnectionEntry& entry) {
    if (node.m_path.empty()) return "/";
    return MergeKey(node.m_path, entry.addNoext != 0);
}

std::string SelectionLocalPath(const memofik& node, const ConnectionEntry& entry) {
    return LocalPath(node.m_path, entry.localFolder);
}

SelectionSummary SummarizeSelection(CVaskoDoc& doc, std::vector<memofik*> nodes) {
    SelectionSummary s;
    const ConnectionEntry& entry = doc.Entry();
    const memodir* root = doc.Root();
    s.showHereUpdate = doc.m_reverse != 0 || (root && root->Imported());
    // Set before the empty check, so showHereUpdate and restricted hold even for an empty
    // selection.
    s.restricted = entry.connectionType != CT_FTP_BOTH && entry.connectionType != CT_LOCAL;
    s.nodes = std::move(nodes);
    if (s.nodes.empty()) return s;

    // A reference, not a copy: the swap in the pair case below shows through it too.
    const std::vector<memofik*>& sel = s.nodes;
    if (sel.size() == 1 && !sel[0]->IsFolder()) {
        const memofik& f = *sel[0];
        if (Has(f, NF_FAR)) {
            s.web.paths.push_back(SelectionRemotePath(f, entry));
            s.web.hasDate = true;
            s.web.date = f.m_dateFar;
            s.web.files = 1;
            s.linkPresent = HasLinkText(f);
        }
        if (Has(f, NF_HERE)) {
            s.local.paths.push_back(SelectionLocalPath(f, entry));
            s.local.hasDate = true;
            s.local.date = f.m_dateHere;
            s.local.files = 1;
        }
        // Sizes are copied whatever the presence flags say, unlike the paths, dates and counts.
        s.web.size = f.m_sizeFar;
        s.local.size = f.m_sizeHere;
        FillBoxes(s, sel);
        return s;
    }

    // Two files, one on each side only, in either order, are treated as one file under two names.
    if (sel.size() == 2 && !sel[0]->IsFolder() && !sel[1]->IsFolder() &&
        ((FarOnly(*sel[0]) && HereOnly(*sel[1])) || (HereOnly(*sel[0]) && FarOnly(*sel[1])))) {
        // The server's file goes first because RunSelectionTransfer hands nodes[0] and nodes[1] to
        // RunPair in that order. `far` and `here` are bound after the swap for the same reason.
        if (!FarOnly(*sel[0])) std::swap(s.nodes[0], s.nodes[1]);
        const memofik& far = *s.nodes[0];
        const memofik& here = *s.nodes[1];
        s.renamePossible = true;
        s.linkPresent = HasLinkText(far);
        // The values follow SelectionSide's field order: paths, size, files, folders, hasDate,
        // date. Reordering that struct would break these two lines.
        s.web = {{SelectionRemotePath(far, entry)}, far.m_sizeFar, 1, 0, true, far.m_dateFar};
        s.local = {{SelectionLocalPath(here, entry)}, here.m_sizeHere, 1, 0, true, here.m_dateHere};
        // The boxes reflect the server's file alone, so different flags on the local one do not
        // make them mixed.
        FillBoxes(s, {s.nodes[0]});
        return s;
    }

    // Any other selection is summed per side; a node present on both adds to both. Dates stay
    // unset here.
    for (const memofik* n : sel) {
        const bool far = Has(*n, NF_FAR);
        const bool here = Has(*n, NF_HERE);
        if (here) s.local.paths.push_back(SelectionLocalPath(*n, entry));
        if (far) {
            s.web.paths.push_back(SelectionRemotePath(*n, entry));
            if (HasLinkText(*n)) s.linkPresent = true;
        }
        if (n->IsFolder()) {
            const auto& d = static_cast<const memodir&>(*n);
            if (far) {
                s.web.size += d.m_sizeFar;
                s.web.files += d.m_filesFar;
                // The 1 is the folder itself: with m_foldersFar at 3 it adds 4.
                s.web.folders += 1 + d.m_foldersFar;
            }
            if (here) {
                s.local.size += d.m_sizeHere;
                s.local.files += d.m_filesHere;
                s.local.folders += 1 + d.m_foldersHere;
            }
        } else {
            if (far) {
                s.web.size += n->m_sizeFar;
                s.web.files += 1;
            }
            if (here) {
                s.local.size += n->m_sizeHere;
                s.local.files += 1;
            }
        }
    }
    FillBoxes(s, sel);
    return s;
}

SelectionChange ApplySelectionChoice(CVaskoDoc& doc, const SelectionSummary& shown,
                                     const SelectionChoice& choice) {
    const std::vector<memofik*>& nodes = shown.nodes;
    SelectionChange change = SelectionChange::None;
    // Raises the grade only from None, so a later flag edit cannot lower Structure to Flags and
    // lose the refresh.
    auto flags = [&] {
        if (change == SelectionChange::None) change = SelectionChange::Flags;
    };
    if (nodes.empty()) return change;

    if (Changed(choice.ignore, shown.ignore)) {
        for (memofik* n : nodes) n->SetIgnore(choice.ignore == TS_ON);
        change = SelectionChange::Structure;
    }
    // Restricted entries have these boxes disabled: whatever the choice says, they stay.
    if (!shown.restricted) {
        if (Changed(choice.import, shown.import)) {
            for (memofik* n : nodes) n->SetImport(choice.import == TS_ON);
            change = SelectionChange::Structure;
        }
        if (Changed(choice.deny, shown.deny)) {
            SetOnEach(nodes, NF_DENY, choice.deny == TS_ON);
            flags();
        }
        if (Changed(choice.eraseSources, shown.eraseSources)) {
            SetOnEach(nodes, NF_ERASE_SOURCES, choice.eraseSources == TS_ON);
            flags();
        }
    }
    // Only real modes pass: kModeUnchanged fails the lower bound, UM_MULTIPLE the upper. When the
    // nodes' modes differed, any real mode counts as a change.
    if (choice.updateMode >= 0 && choice.updateMode < static_cast<int>(UM_MULTIPLE) &&
        choice.updateMode != shown.updateMode) {
        for (memofik* n : nodes) n->SetUpdateMode(static_cast<UpdateMode>(choice.updateMode));
        flags();
    }

    // Falls back to the root when no folder is open; either may be null, hence the tests below.
    memodir* current = doc.m_currentFolder ? doc.m_currentFolder : doc.Root();
    memodir* root = doc.Root();
    switch (choice.action) {
        case SA_CLEAR_INCIDENTS:
            if (!shown.incidentPresent) break;
            SetOnEach(nodes, NF_INCIDENT, false);
            change = SelectionChange::Structure;
            break;
        case SA_NEEDS_UPDATE:
            for (memofik* n : nodes) (void)n->ForgetFar(true, true);
            // Runs once, after the loop, because the loop still walks raw pointers into the tree.
            // Do not touch shown.nodes after this.
            if (current) current->CompactAndRecount();
            if (root) root->m_flags |= NF_HERE | NF_FAR;
            change = SelectionChange::Structure;
            break;
        case SA_UP_TO_DATE:
            // Only the first node's parent is marked, which suffices when the selection lies in
            // one folder.
            if (memodir* parent = nodes.front()->m_parent) parent->MarkFarUpwards();
            for (memofik* n : nodes) (void)n->MarkSynchronized(true);
            if (current) current->CompactAndRecount();
            if (root) root->m_flags |= NF_HERE | NF_FAR;
            change = SelectionChange::Structure;
            break;
        default:
            break;
    }
    return change;
}

// Keep this list in step with the cases of RunSelectionTransfer, which answers NothingToDo for the
// rest.
bool IsTransferAction(int action) {
    return action == SA_READ_LISTINGS || action == SA_RESOLVE_LINKS || action == SA_RENAME;
}

RunOutcome RunSelectionTransfer(CVaskoDoc& doc, const SelectionSummary& shown, int action) {
    memofik* const* nodes = shown.nodes.data();
    const int count = shown.Count();
    switch (action) {
        case SA_READ_LISTINGS:
            return doc.RunInfo(count, nodes);
        case SA_RESOLVE_LINKS:
            return doc.RunLinkInfo(count, nodes);
        case SA_RENAME:
            // This flag also guarantees that two nodes exist, which the indexing below needs.
            if (!shown.renamePossible) return RunOutcome::NothingToDo;
            return doc.RunPair(shown.nodes[0], shown.nodes[1]);
        default:
            return RunOutcome::NothingToDo;
    }
}

bool FinishSelectionChange(CVaskoDoc& doc, SelectionChange change) {
    switch (change) {
        case SelectionChange::Structure:
            return doc.RefreshAndSave();
        case SelectionChange::Flags:
            return doc.Save();
        case SelectionChange::None:
            return true;
    }
    // Reached only with a value outside the enumerators.
    return true;
}

}  // namespace orv
