// The comparison: node states in both directions, the marking of changed folders, the operation
// lists and the to-do report.

#include "comparison.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "connection_entry.h"
#include "site_rules.h"
#include "texts.h"

namespace orv {

namespace {

constexpr int kTextLogin = 519;
constexpr int kTextOnSelection = 781;
constexpr int kTextConflict = 891;

// Sets the state and tells the ancestors that something below them needs work.
void Mark(memofik& node, NodeState state) {
    node.SetState(state);
    if (node.m_parent) node.m_parent->PropagateChange();
}

struct Facts {
    bool here, far, text, import, farNewer, hereNewer, sameSize;
    UpdateMode mode;
    // A copy of this file failed half-way on both sides: the dates say nothing about its bytes.
    bool brokenCopy;
};

Facts FactsOf(const memofik& n) {
    return Facts{(n.m_flags & NF_HERE) != 0,  (n.m_flags & NF_FAR) != 0,
                 (n.m_flags & NF_ASCII) != 0, n.Imported(),
                 n.m_dateFar > n.m_dateHere,  n.m_dateHere > n.m_dateFar,
                 n.m_sizeHere == n.m_sizeFar, ModeOf(n.m_flags),
                 (n.m_flags & (NF_INCIDENT | NF_HERE | NF_FAR)) == (NF_INCIDENT | NF_HERE | NF_FAR)};
}

void ComputeFileState(memofik& node, bool reverse) {
    if (node.Excluded()) return node.SetState(ST_FILE_EXCLUDED);
    const Facts f = FactsOf(node);
    if (reverse) {
        if (!f.far) return node.SetState(ST_FILE_OK);
        // Far only, or Far newer, or a binary file whose size differs.
        if (!f.here || f.farNewer || f.brokenCopy || (!f.text && !f.sameSize)) return Mark(node, ST_IMPORT);
        return node.SetState(ST_FILE_OK);
    }
    if (f.here && !f.far) {
        if (!f.import) return Mark(node, ST_EXPORT);
        if (f.mode == UM_REPLACE || f.mode == UM_COMPLETE) return Mark(node, ST_ERASE_HERE);
        return node.SetState(ST_IMPORT_OK);
    }
    if (f.far && !f.here) return Mark(node, f.import ? ST_IMPORT : ST_ERASE_FAR);
    // Both sides (or neither).
    if (!f.import) {
        // Text files are compared by date only: a converted copy never has the local size.
        if (f.hereNewer || f.brokenCopy || (!f.text && !f.sameSize)) return Mark(node, ST_EXPORT);
        return node.SetState(ST_FILE_OK);
    }
    if (f.mode == UM_APPEND && !f.text && (f.farNewer || node.m_sizeFar != 0)) return Mark(node, ST_IMPORT);
    if (f.farNewer || f.brokenCopy || !f.sameSize) return Mark(node, ST_IMPORT);
    return node.SetState(ST_IMPORT_OK);
}

// True when the node's own operation removes it (its contents come with it).
bool Erases(const memofik& node) {
    return OperationOf(node.State()).erase;
}

// A node that is to appear in the local folder by the name it has on the server.
bool CreatedHere(const memofik& node) {
    return node.State() == ST_CREATE_FOLDER_HERE || node.State() == ST_IMPORT;
}

std::string_view NameOf(const memofik& node) {
    const std::size_t slash = node.m_path.rfind('/');
    return slash == std::string::npos ? std::string_view(node.m_path)
                                      : std::string_view(node.m_path).substr(slash + 1);
}

// Everything the local node holds is to be erased here (what is excluded stays, and then keeps
// its folder).
void EraseHere(memofik& node) {
    if (node.Excluded() || !(node.m_flags & NF_HERE)) return;
    if (!node.IsFolder()) return node.SetState(ST_ERASE_HERE);
    auto& folder = static_cast<memodir&>(node);
    folder.SetState(ST_ERASE_FOLDER_HERE);
    for (int i = 0; i < folder.ChildCount(); ++i)
        if (memofik* child = folder.Child(i)) EraseHere(*child);
}

// A file and a folder of one name are two nodes. When the one that comes from the server is to
// be created here, the local one of the other kind holds its name: it is erased first (the
// operation lists put erasures before the rest of the folder's work).
void ClearNamesTakenHere(memodir& folder) {
    std::unordered_map<std::string_view, memofik*> local;
    for (int i = 0; i < folder.ChildCount(); ++i) {
        memofik* child = folder.Child(i);
        if (child && (child->m_flags & NF_HERE) && !child->Excluded() && !CreatedHere(*child) && !Erases(*child))
            local.emplace(NameOf(*child), child);
    }
    if (local.empty()) return;
    for (int i = 0; i < folder.ChildCount(); ++i) {
        memofik* child = folder.Child(i);
        if (!child || !CreatedHere(*child)) continue;
        const auto found = local.find(NameOf(*child));
        if (found == local.end() || found->second->IsFolder() == child->IsFolder()) continue;
        EraseHere(*found->second);
        folder.PropagateChange();
    }
}

// Pushes the operations of `count` nodes (`at(i)`, null ones skipped) in groups. Pushed last, the
// erasures run first, so what a folder loses is gone before what it gains arrives (a name that
// changed kind is free again in time). Then the text files, then the other files, then the
// folders: a server that takes text in ASCII type changes type at most twice for the files of a
// folder, however they alternate.
template <typename At>
void ListInGroups(OperationStack& list, int count, At at) {
    enum class Group { Folder, OtherFile, TextFile, Erasure };  // in the order they are pushed
    auto groupOf = [](const memofik& node) {
        if (Erases(node)) return Group::Erasure;
        if (node.IsFolder()) return Group::Folder;
        return (node.m_flags & NF_ASCII) ? Group::TextFile : Group::OtherFile;
    };
    for (const Group group : {Group::Folder, Group::OtherFile, Group::TextFile, Group::Erasure}) {
        for (int i = 0; i < count; ++i) {
            memofik* node = at(i);
            if (node && groupOf(*node) == group) node->ListOperations(list);
        }
    }
}

void ListChildren(memodir& folder, OperationStack& list) {
    ListInGroups(list, folder.ChildCount(), [&folder](int i) { return folder.Child(i); });
}

void AppendLine(std::string& text, const memofik& node, const StateOperation& op, const SiteRules& rules) {
    const bool here = op.side == SIDE_HERE;
    const bool both = op.operands == 2;
    const std::string farPath = (both || !here) ? MergeKey(node.m_path, rules.m_noext) : std::string{};
    const std::string localPath = (both || here) ? LocalPath(node.m_path, rules.m_localRoot) : std::string{};
    text += LoadText(op.labelId);
    text += ' ';
    if (!both) {
        text += here ? localPath : farPath;
    } else {
        text += here ? farPath : localPath;
        text += " -> ";
        text += here ? localPath : farPath;
    }
    text += "\r\n";
}

// One line for the node's own operation, when it has one and the report still takes lines.
int OwnLine(std::string& text, const memofik& node, const SiteRules& rules, std::size_t limit) {
    const StateOperation op = OperationOf(node.State());
    if (op.code == 0 || text.size() >= limit) return 0;
    if (node.m_flags & NF_CONFLICT) {
        text += LoadText(kTextConflict);
        text += ' ';
    }
    AppendLine(text, node, op, rules);
    return 1;
}

// The lines of the ancestors that have an operation, the outermost first.
int AncestorLines(const memofik& node, std::string& text, const SiteRules& rules, std::size_t limit) {
    std::vector<const memodir*> chain;
    for (const memodir* up = node.m_parent; up && OperationOf(up->State()).code != 0; up = up->m_parent)
        chain.push_back(up);
    int lines = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) lines += OwnLine(text, **it, rules, limit);
    return lines;
}

}  // namespace

StateOperation OperationOf(NodeState state) {
    switch (state) {
        case ST_CREATE_FOLDER_FAR:
            return {OP_CREATE_FOLDER, SIDE_FAR, 1, false, 702};
        case ST_ERASE_FOLDER_FAR:
            return {OP_REMOVE_FOLDER, SIDE_FAR, 1, true, 701};
        case ST_CREATE_FOLDER_HERE:
            return {OP_CREATE_FOLDER, SIDE_HERE, 1, false, 774};
        case ST_EXPORT:
            return {OP_COPY_FILE, SIDE_FAR, 2, false, 700};
        case ST_ERASE_FAR:
            return {OP_ERASE_FILE, SIDE_FAR, 1, true, 699};
        case ST_IMPORT:
            return {OP_COPY_FILE, SIDE_HERE, 2, false, 771};
        case ST_ERASE_HERE:
            return {OP_ERASE_FILE, SIDE_HERE, 1, true, 772};
        case ST_ERASE_FOLDER_HERE:
            return {OP_REMOVE_FOLDER, SIDE_HERE, 1, true, 773};
        default:
            return {};
    }
}

// --- states ---

void memofik::ComputeStates(bool reverse) {
    ComputeFileState(*this, reverse);
}
void memofik::ComputeOwnState(bool reverse) {
    ComputeFileState(*this, reverse);
}

void memodir::ComputeOwnState(bool reverse) {
    if (Excluded()) return SetState(ST_FOLDER_EXCLUDED);
    const bool here = (m_flags & NF_HERE) != 0;
    const bool far = (m_flags & NF_FAR) != 0;
    if (reverse) {
        if (far && !here) return Mark(*this, ST_CREATE_FOLDER_HERE);
        return SetState(ST_FOLDER_OK);
    }
    if (here && !far) return Mark(*this, ST_CREATE_FOLDER_FAR);
    if (far && !here) return Mark(*this, Imported() ? ST_CREATE_FOLDER_HERE : ST_ERASE_FOLDER_FAR);
    SetState(Imported() ? ST_IMPORT_FOLDER_OK : ST_FOLDER_OK);
}

void memodir::ComputeStates(bool reverse) {
    ComputeOwnState(reverse);
    bool createsHere = false;
    for (int i = 0; i < ChildCount(); ++i) {
        memofik* child = Child(i);
        if (!child) continue;
        child->ComputeStates(reverse);
        createsHere = createsHere || CreatedHere(*child);
    }
    if (createsHere) ClearNamesTakenHere(*this);
}

// Stops at a folder already marked, so marking the whole tree stays linear; folders that are
// to be created or erased themselves are passed through unchanged.
void memodir::PropagateChange() {
    if (State() == ST_FOLDER_CHANGED) return;
    for (memodir* folder = this; folder;) {
        if (folder->State() == ST_IMPORT_FOLDER_CHANGED) return;
        if (folder->State() == ST_FOLDER_OK)
            folder->SetState(ST_FOLDER_CHANGED);
        else if (folder->State() == ST_IMPORT_FOLDER_OK)
            folder->SetState(ST_IMPORT_FOLDER_CHANGED);
        folder = folder->m_parent;
        if (folder && folder->State() == ST_FOLDER_CHANGED) return;
    }
}

// --- operation lists ---

void memofik::ListOperations(OperationStack& list) {
    const StateOperation op = OperationOf(State());
    if (op.code != 0 && !Excluded()) list.Push(this, op.side, op.code);
}

// Executed from the top down, a folder is created before its contents and removed after them.
void memodir::ListOperations(OperationStack& list) {
    if (Excluded()) return;
    const StateOperation op = OperationOf(State());
    if (op.code != 0 && op.erase) list.Push(this, op.side, op.code);
    ListChildren(*this, list);
    if (op.code != 0 && !op.erase) list.Push(this, op.side, op.code);
}

void memofik::ListAncestorOperations(OperationStack& list) const {
    for (memodir* up = m_parent; up; up = up->m_parent) {
        const StateOperation op = OperationOf(up->State());
        if (op.code == 0) return;
        list.Push(up, op.side, op.code);
    }
}

int memofik::ListEraseFar(OperationStack& list, bool includeSelf) {
    if (!(m_flags & NF_FAR) || Excluded() || !includeSelf) return 0;
    list.Push(this, SIDE_FAR, OP_ERASE_FILE);
    return 1;
}

// A folder is removed only when everything it holds on the server is erased with it; one kept
// child (excluded, say) cancels the removal, the rest is still erased. The children on the
// server are counted here rather than read from the statistics, which may be stale.
int memodir::ListEraseFar(OperationStack& list, bool includeSelf) {
    if (!(m_flags & NF_FAR) || Excluded()) return 0;
    const int own = includeSelf ? list.Push(this, SIDE_FAR, OP_REMOVE_FOLDER) : -1;
    int erased = 0;
    int onServer = 0;
    for (int i = 0; i < ChildCount(); ++i) {
        memofik* child = Child(i);
        if (!child) continue;
        if (child->m_flags & NF_FAR) ++onServer;
        erased += child->ListEraseFar(list, true);
    }
    if (includeSelf && erased >= onServer) return 1;
    if (own >= 0) list.At(own).node = nullptr;
    return 0;
}

// --- the to-do report ---

int memofik::AppendReport(std::string& text, const SiteRules& rules, std::size_t limit) const {
    if (Excluded()) return 0;
    return OwnLine(text, *this, rules, limit);
}

int memodir::AppendReport(std::string& text, const SiteRules& rules, std::size_t limit) const {
    if (Excluded() || text.size() >= limit) return 0;
    const bool erase = Erases(*this);
    int lines = erase ? 0 : OwnLine(text, *this, rules, limit);
    // In the order of the operation lists: the erasures first.
    for (const bool erasing : {true, false}) {
        for (int i = 0; i < ChildCount(); ++i) {
            const memofik* child = Child(i);
            if (child && Erases(*child) == erasing) lines += child->AppendReport(text, rules, limit);
        }
    }
    if (erase) lines += OwnLine(text, *this, rules, limit);
    return lines;
}

void memofik::ReportAncestors(std::string& text, const SiteRules& rules) const {
    AncestorLines(*this, text, rules, kReportLimit);
}

int BuildReport(std::string& text, const ConnectionEntry& entry, const SiteRules& rules,
                const memofik* const* nodes, int count, std::size_t limit) {
    const bool onSelection = count > 0 && nodes[0]->m_parent != nullptr;
    text.clear();
    text += entry.name;
    text += "\r\n\r\nURL : ";
    text += entry.serverUrl;
    text += "\r\n";
    text += LoadText(kTextLogin);
    text += " : ";
    text += AccountOf(entry.login);
    text += "\r\n";
    if (onSelection) text += LoadText(kTextOnSelection);
    text += "\r\n\r\n";
    if (count <= 0) return 0;
    int lines = AncestorLines(*nodes[0], text, rules, limit);
    for (const bool erasing : {true, false}) {
        for (int i = 0; i < count; ++i)
            if (Erases(*nodes[i]) == erasing) lines += nodes[i]->AppendReport(text, rules, limit);
    }
    return lines;
}

void ListSelectionOperations(OperationStack& list, memofik* const* nodes, int count) {
    ListInGroups(list, count, [nodes](int i) { return nodes[i]; });
}

// --- refresh and the presence commands ---

void FullRefresh(memodir& root, bool reverse) {
    root.SetIgnoreInherited(false);
    root.SetImportInherited(false);
    root.CompactAndRecount();
    root.ComputeStates(reverse);
}

void ConsiderSynchronized(memodir& root, memodir& shown, memofik* const* nodes, int count, bool reverse) {
    if (count > 0 && nodes[0]->m_parent) nodes[0]->m_parent->MarkFarUpwards();
    for (int i = 0; i < count; ++i) nodes[i]->MarkSynchronized(true);
    shown.CompactAndRecount();
    root.m_flags |= NF_HERE | NF_FAR;
    FullRefresh(root, reverse);
}

void ConsiderToSynchronize(memodir& root, memodir& shown, memofik* const* nodes, int count, bool reverse) {
    for (int i = 0; i < count; ++i) nodes[i]->ForgetFar(true, true);
    shown.CompactAndRecount();
    root.m_flags |= NF_HERE | NF_FAR;
    FullRefresh(root, reverse);
}

}  // namespace orv
