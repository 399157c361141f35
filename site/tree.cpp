/*
 * Maintains the site tree in memory: it grows and compacts each folder's array of children, totals
 * sizes and counts, spreads flags downwards and finds nodes by path or by tree item. Folder
 * operations call the virtual methods of their children, so files end the recursion. Removal takes
 * two steps: a destroyed child leaves a null slot, and CompactAndRecount later closes the gaps, so
 * loops over the children must expect null. The totals and m_subfolderMark are current only after
 * that recount, and the tree control code relies on the mark.
 */
#include "tree.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "merge_index.h"
#include "site_rules.h"
#include "texts.h"

namespace orv {

namespace {

constexpr int kTextFilesLeaf = 504;
// Tree images of shortcut folders follow the plain ones at this distance.
constexpr int kShortcutImageOffset = 9;

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    // The length test comes first because the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

// --- construction and growth ---

memofik::memofik(memodir* parent, std::string path, NodeFlags flags, SiteTime dateHere, SiteTime dateFar,
                 double sizeHere, double sizeFar)
    : m_path(std::move(path)),
      m_dateHere(dateHere),
      m_dateFar(dateFar),
      m_sizeHere(sizeHere),
      m_sizeFar(sizeFar),
      m_flags(flags),
      m_parent(parent) {}

memodir::memodir() {
    m_flags = NF_FOLDER;
}

memodir::memodir(int capacity, memodir* parent, std::string path, NodeFlags flags, SiteTime dateHere,
                 SiteTime dateFar, double sizeHere, double sizeFar)
    : memofik(parent, std::move(path), flags | NF_FOLDER, dateHere, dateFar, sizeHere, sizeFar) {
    // With capacity 0 no array is made and the first append creates it. Otherwise the slots start
    // out null and m_childCount stays 0.
    if (capacity > 0) {
        m_children = std::make_unique<std::unique_ptr<memofik>[]>(static_cast<std::size_t>(capacity));
        m_capacity = capacity;
    }
}

memodir::~memodir() {
    // The index was handed raw pointers to the children, so it goes before they are freed.
    m_index.reset();
    for (int i = 0; i < m_childCount; ++i) m_children[static_cast<std::size_t>(i)].reset();
}

// Does nothing while a slot is free. A full array of 4 becomes 8 (capacity plus count), and a
// folder without an array starts with 4 slots.
void memodir::Grow() {
    if (m_childCount < m_capacity) return;
    // An empty array (capacity 0) is treated like none, so growth always makes room.
    int grown = m_capacity > 0 ? m_capacity + m_childCount : std::max(m_childCount, 4);
    if (grown <= m_childCount) {
        if (m_childCount == std::numeric_limits<int>::max()) throw std::bad_alloc();
        grown = m_childCount > std::numeric_limits<int>::max() / 2 ? std::numeric_limits<int>::max()
                                                                   : std::max(4, m_childCount * 2);
    }
    // The new array is allocated before any child is moved, so a failed allocation leaves the
    // folder as it was.
    auto array = std::make_unique<std::unique_ptr<memofik>[]>(static_cast<std::size_t>(grown));
    for (int i = 0; i < m_childCount; ++i)
        array[static_cast<std::size_t>(i)] = std::move(m_children[static_cast<std::size_t>(i)]);
    m_children = std::move(array);
    m_capacity = grown;
}

void memodir::AppendChild(std::unique_ptr<memofik> child) {
    Grow();
    child->m_parent = this;
    // The pointer is taken now because child is null after the move, and the index needs it
    // afterwards.
    memofik* raw = child.get();
    m_children[static_cast<std::size_t>(m_childCount++)] = std::move(child);
    if (m_index) m_index->Add(raw);
}

// The index must drop the child while it still exists. m_childCount and the other slots stay put,
// so a loop over the children may call this for its current slot.
void memodir::DestroyChild(int slot) {
    auto& child = m_children[static_cast<std::size_t>(slot)];
    if (m_index && child) m_index->Remove(child.get());
    child.reset();
}

// --- statistics ---

void memodir::CompactAndRecount() {
    // A folder's own sizes are sums over its children, so they restart from zero together with the
    // counts.
    m_sizeHere = 0;
    m_sizeFar = 0;
    m_childrenHere = m_childrenFar = 0;
    m_foldersHere = m_foldersFar = 0;
    m_subfolderMark = 0;
    m_filesHere = m_filesFar = 0;
    m_conflictsBelow = 0;
    int kept = 0;
    for (int i = 0; i < m_childCount; ++i) {
        auto& slot = m_children[static_cast<std::size_t>(i)];
        if (!slot) continue;
        // A node known on neither side is dropped, a folder with everything below it. With slots
        // A, null, B and such a node C, B moves to slot 1 and the count becomes 2.
        if ((slot->m_flags & (NF_HERE | NF_FAR)) == 0) {
            DestroyChild(i);
            continue;
        }
        if (kept != i) m_children[static_cast<std::size_t>(kept)] = std::move(slot);
        // Goes through the kept slot because the old one is null after a move. A child folder
        // recounts itself in this call, so one recount at the top refreshes the whole subtree.
        m_children[static_cast<std::size_t>(kept)]->AddStatsTo(*this);
        ++kept;
    }
    for (int i = kept; i < m_childCount; ++i) m_children[static_cast<std::size_t>(i)].reset();
    m_childCount = kept;
}

void memofik::AddStatsTo(memodir& parent) {
    if (m_flags & NF_CONFLICT) parent.m_conflictsBelow += 1;
    if (m_flags & NF_FAR) {
        parent.m_sizeFar += m_sizeFar;
        parent.m_childrenFar += 1;
        parent.m_filesFar += 1;
    }
    if (m_flags & NF_HERE) {
        parent.m_sizeHere += m_sizeHere;
        parent.m_childrenHere += 1;
        parent.m_filesHere += 1;
    }
}

// The recount must come first, since the totals added below are its result. A folder with
// m_foldersFar 2 adds 3, itself included, whereas the children counters grow by one per direct
// child. Contents count for a side only if the folder itself has that side's flag; conflicts are
// passed up regardless.
void memodir::AddStatsTo(memodir& parent) {
    CompactAndRecount();
    parent.m_conflictsBelow += m_conflictsBelow;
    if (m_flags & NF_FAR) {
        parent.m_sizeFar += m_sizeFar;
        parent.m_childrenFar += 1;
        parent.m_foldersFar += m_foldersFar + 1;
        parent.m_filesFar += m_filesFar;
    }
    if (m_flags & NF_HERE) {
        parent.m_sizeHere += m_sizeHere;
        parent.m_childrenHere += 1;
        parent.m_foldersHere += m_foldersHere + 1;
        parent.m_filesHere += m_filesHere;
    }
    // Counts direct subfolders whichever side they exist on, so 0 means the folder has no
    // subfolder at all.
    parent.m_subfolderMark += 1;
}

// --- presence ---

bool memofik::ForgetFar(bool /*self*/, bool respectExclusion) {
    // The result tells the caller whether to keep the node: true keeps it, false means nothing of
    // it is left and the parent destroys it. A protected node is kept with its Far side intact.
    if (Excluded() && respectExclusion) return true;
    m_flags &= ~NF_FAR;
    m_sizeFar = 0;
    return (m_flags & NF_HERE) != 0;
}

bool memodir::ForgetFar(bool self, bool respectExclusion) {
    const bool protect = Excluded() && respectExclusion;
    if (protect) return true;
    for (int i = 0; i < m_childCount; ++i) {
        memofik* child = Child(i);
        if (child && (child->m_flags & NF_FAR) && !child->ForgetFar(true, respectExclusion)) DestroyChild(i);
    }
    // The test below needs a fresh m_childrenFar. A child that kept its Far side, such as an
    // excluded one, keeps this folder Far as well, and so on up the tree.
    CompactAndRecount();
    if (!self || m_childrenFar != 0) return true;
    m_flags &= ~NF_FAR;
    m_sizeFar = 0;
    return (m_flags & NF_HERE) != 0;
}

bool memofik::MarkSynchronized(bool respectExclusion) {
    if (Excluded() && respectExclusion) return true;
    // False asks the parent to destroy the node: what is not Here cannot be in step with the
    // server.
    if (!(m_flags & NF_HERE)) return false;
    m_flags |= NF_FAR;
    m_sizeFar = m_sizeHere;
    m_dateFar = m_dateHere;
    return true;
}

bool memodir::MarkSynchronized(bool respectExclusion) {
    if (Excluded() && respectExclusion) return true;
    if (!(m_flags & NF_HERE)) return false;
    for (int i = 0; i < m_childCount; ++i) {
        memofik* child = Child(i);
        if (child && !child->MarkSynchronized(respectExclusion)) DestroyChild(i);
    }
    CompactAndRecount();
    // Must follow the recount, which computes m_sizeHere and would overwrite a Far size set
    // earlier.
    m_sizeFar = m_sizeHere;
    m_dateFar = m_dateHere;
    m_flags |= NF_FAR;
    return true;
}

void memofik::MarkFarUpwards() {
    m_flags |= NF_FAR;
    // Stops at the first ancestor already marked Far, on the rule that everything above a Far node
    // is Far too. Code that sets NF_FAR without marking the ancestors would break this shortcut.
    for (memodir* up = m_parent; up && !(up->m_flags & NF_FAR); up = up->m_parent) up->m_flags |= NF_FAR;
}

// --- modes, ignore, import, deny ---

void memofik::SetUpdateMode(UpdateMode mode) {
    m_flags = (m_flags & ~NF_MODE_MASK) | ((static_cast<NodeFlags>(mode) & 3u) << NF_MODE_SHIFT);
}

void memodir::SetUpdateMode(UpdateMode mode) {
    memofik::SetUpdateMode(mode);
    for (int i = 0; i < m_childCount; ++i)
        if (memofik* child = Child(i)) child->SetUpdateMode(mode);
}

namespace {
void SetBit(NodeFlags& flags, NodeFlags bit, bool on) {
    flags = on ? (flags | bit) : (flags & ~bit);
}
}  // namespace

void memofik::SetIgnore(bool on) {
    SetBit(m_flags, NF_IGNORE, on);
}
void memofik::SetIgnoreByParameters(bool on) {
    SetBit(m_flags, NF_IGNORE_PARAMS, on);
}
void memofik::SetIgnoreInherited(bool on) {
    SetBit(m_flags, NF_IGNORE_INHERITED, on);
}
void memofik::SetImport(bool on) {
    SetBit(m_flags, NF_IMPORT, on);
}
void memofik::SetImportInherited(bool on) {
    SetBit(m_flags, NF_IMPORT_INHERITED, on);
}

// Each folder setter changes its own bit, then tells the children whether any of the folder's
// three ignore bits (or two import bits) is now set.
void memodir::SetIgnore(bool on) {
    memofik::SetIgnore(on);
    // Clearing NF_IGNORE on a folder that still has NF_IGNORE_PARAMS passes true, so the children
    // stay ignored.
    const bool inherited = on || (m_flags & (NF_IGNORE_PARAMS | NF_IGNORE_INHERITED));
    for (int i = 0; i < m_childCount; ++i)
        if (memofik* child = Child(i)) child->SetIgnoreInherited(inherited);
}

void memodir::SetIgnoreByParameters(bool on) {
    memofik::SetIgnoreByParameters(on);
    const bool inherited = on || (m_flags & (NF_IGNORE | NF_IGNORE_INHERITED));
    for (int i = 0; i < m_childCount; ++i)
        if (memofik* child = Child(i)) child->SetIgnoreInherited(inherited);
}

void memodir::SetIgnoreInherited(bool on) {
    memofik::SetIgnoreInherited(on);
    // A subfolder with its own NF_IGNORE keeps passing true when its parent is released, so only
    // branches without a reason of their own become free.
    const bool inherited = on || (m_flags & (NF_IGNORE | NF_IGNORE_PARAMS));
    for (int i = 0; i < m_childCount; ++i)
        if (memofik* child = Child(i)) child->SetIgnoreInherited(inherited);
}

void memodir::SetImport(bool on) {
    memofik::SetImport(on);
    const bool inherited = on || (m_flags & NF_IMPORT_INHERITED);
    for (int i = 0; i < m_childCount; ++i)
        if (memofik* child = Child(i)) child->SetImportInherited(inherited);
}

void memodir::SetImportInherited(bool on) {
    memofik::SetImportInherited(on);
    const bool inherited = on || (m_flags & NF_IMPORT);
    for (int i = 0; i < m_childCount; ++i)
        if (memofik* child = Child(i)) child->SetImportInherited(inherited);
}

void memofik::RecheckIgnoreByParameters(const SiteRules& rules) {
    if (m_flags & NF_HERE) return;
    // The result is written either way, so a node that no longer matches the rules loses the bit.
    SetIgnoreByParameters(rules.IgnoreTestForNode(*this, true));
}

// The scan decides for what exists Here; everything else below, at any depth, is decided
// here, also inside folders that exist Here (else a server-only file under a local folder
// would escape the ignore rules and be erased on the server).
void memodir::RecheckIgnoreByParameters(const SiteRules& rules) {
    for (int i = 0; i < m_childCount; ++i)
        if (memofik* child = Child(i)) child->RecheckIgnoreByParameters(rules);
}

void memofik::ClearDeny() {
    m_flags &= ~NF_DENY;
}

void memodir::ClearDeny() {
    memofik::ClearDeny();
    for (int i = 0; i < m_childCount; ++i)
        if (memofik* child = Child(i)) child->ClearDeny();
}

// WriteRobotsLines lives with the rest of robots.txt, in robots_file.cpp.

// --- lookups ---

void memofik::CollectImports(std::vector<memofik*>& out) {
    if (m_flags & NF_IMPORT) out.push_back(this);
}

void memodir::CollectImports(std::vector<memofik*>& out) {
    if (Excluded()) return;
    // A marked folder stands for its whole subtree, so nodes below it are not listed a second
    // time.
    if (m_flags & NF_IMPORT) {
        out.push_back(this);
        return;
    }
    for (int i = 0; i < m_childCount; ++i) {
        memofik* child = Child(i);
        // Exclusion is tested here because the file version of CollectImports does not look at it.
        if (child && !child->Excluded()) child->CollectImports(out);
    }
}

memofik* memofik::FindByPath(std::string_view path) {
    return EqualsNoCase(m_path, path) ? this : nullptr;
}

// Searches depth first, the folder before its children, and visits every branch until a hit. If
// two paths differ only in letter case, the first in this order is returned.
memofik* memodir::FindByPath(std::string_view path) {
    if (EqualsNoCase(m_path, path)) return this;
    for (int i = 0; i < m_childCount; ++i) {
        memofik* child = Child(i);
        if (!child) continue;
        if (memofik* hit = child->FindByPath(path)) return hit;
    }
    return nullptr;
}

// --- names ---

std::string memofik::ShortName() const {
    const std::size_t slash = m_path.rfind('/');
    std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    // With NF_SHORTCUT set, "docs/Site.LNK" gives "Site"; without the flag the suffix stays
    // visible.
    if ((m_flags & NF_SHORTCUT) && EndsWithNoCase(name, ".lnk")) name.resize(name.size() - 4);
    return name;
}

std::string memofik::DisplayName() const {
    std::string name = ShortName();
    if (!m_linkTarget.empty()) name += "-> " + m_linkTarget;
    return name;
}

// --- folder tree control ---

void memodir::AddTreeItems(FolderTreeControl& control) {
    const TreeItem parentItem = m_parent ? m_parent->m_treeItem : 0;
    int image = static_cast<int>(State());
    if (m_flags & NF_SHORTCUT) image += kShortcutImageOffset;
    // The handle must be stored before the recursion, because each subfolder reads it from
    // m_parent as its insertion point.
    m_treeItem = control.InsertItem(parentItem, DisplayName(), image, image);
    m_leafItem = 0;
    bool anyFolder = false;
    for (int i = 0; i < m_childCount; ++i) {
        memofik* child = Child(i);
        if (child && child->IsFolder()) {
            // The cast depends on NF_FOLDER being set only on memodir objects; both constructors
            // of memodir set it.
            static_cast<memodir*>(child)->AddTreeItems(control);
            anyFolder = true;
        }
    }
    if (anyFolder) control.SortChildren(m_treeItem);
    // A folder without subfolders gets one text item instead, whose handle FindByTreeItem also
    // maps to this folder.
    if (m_subfolderMark == 0) m_leafItem = control.InsertItem(m_treeItem, LoadText(kTextFilesLeaf), 0, 0);
}

memodir* memodir::FindByTreeItem(TreeItem item) {
    // Zero must be refused first: m_leafItem is 0 in folders that have subfolders, so it would
    // match the wrong folder.
    if (item == 0) return nullptr;
    if (m_treeItem == item || m_leafItem == item) return this;
    // Saves walking the files of a folder without subfolders; a mark left at 0 after a folder is
    // appended would hide that folder until the next recount.
    if (m_subfolderMark == 0) return nullptr;
    for (int i = 0; i < m_childCount; ++i) {
        memofik* child = Child(i);
        if (!child || !child->IsFolder()) continue;
        if (memodir* hit = static_cast<memodir*>(child)->FindByTreeItem(item)) return hit;
    }
    return nullptr;
}

}  // namespace orv
