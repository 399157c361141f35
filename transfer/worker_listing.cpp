// Remote listings of the transfer worker: a folder's listing, one path's entry and a link's
// target, merged into the tree. A name from the far side becomes part of a node path only when
// it cannot lead outside the folder it was listed in.

#include <ctime>
#include <limits>
#include <unordered_set>

#include "connection_entry.h"
#include "far_clock.h"
#include "site_finder.h"
#include "site_rules.h"
#include "transfer_sink.h"
#include "transfer_worker.h"
#include "tree.h"

namespace orv {

bool CSiteFinder::FindFirst(const std::string& pattern, FarError* err) {
    Close();
    if (!pattern.empty() && pattern.back() == '*') {
        std::string folder = pattern.substr(0, pattern.size() - 1);
        if (!folder.empty() && folder.back() == '/') folder.pop_back();
        if (!m_far.List(folder, m_records, err)) {
            m_records.clear();
            m_failed = true;
        }
    } else {
        FindRecord record;
        bool found = false;
        if (!m_far.LookUp(pattern, record, found, err))
            m_failed = true;
        else if (found)
            m_records.push_back(std::move(record));
    }
    return !m_records.empty();
}

bool CSiteFinder::FindNext() {
    if (m_index + 1 >= m_records.size()) return false;
    ++m_index;
    return true;
}

namespace {

SiteTime ToSiteTime(std::int64_t seconds) {
    if (seconds < std::numeric_limits<SiteTime>::min()) return std::numeric_limits<SiteTime>::min();
    if (seconds > std::numeric_limits<SiteTime>::max()) return std::numeric_limits<SiteTime>::max();
    return static_cast<SiteTime>(seconds);
}

SiteTime Now() {
    return ToSiteTime(static_cast<std::int64_t>(std::time(nullptr)));
}

constexpr NodeFlags kShownAttributes = FA_HIDDEN | FA_OFFLINE | FA_SYSTEM | FA_READONLY;

void AddSubtree(memofik& node, std::unordered_set<const memofik*>& out) {
    out.insert(&node);
    if (auto* folder = dynamic_cast<memodir*>(&node)) {
        for (int i = 0; i < folder->ChildCount(); ++i)
            if (memofik* child = folder->Child(i)) AddSubtree(*child, out);
    }
}

// The nodes memodir::ForgetFar (without respect for exclusion) destroys below `folder`: the
// children known far but not here, with everything below them.
void CollectForgotten(memodir& folder, std::unordered_set<const memofik*>& out) {
    for (int i = 0; i < folder.ChildCount(); ++i) {
        memofik* child = folder.Child(i);
        if (!child || !(child->m_flags & NF_FAR)) continue;
        if (!(child->m_flags & NF_HERE))
            AddSubtree(*child, out);
        else if (auto* sub = dynamic_cast<memodir*>(child))
            CollectForgotten(*sub, out);
    }
}

}  // namespace

void CTransferWorker::ForgetFarSafely(memofik& node, bool self) {
    if (auto* folder = dynamic_cast<memodir*>(&node)) {
        std::unordered_set<const memofik*> doomed;
        CollectForgotten(*folder, doomed);
        if (!doomed.empty()) {
            // A queued operation on a node about to be destroyed would run on freed memory.
            OperationStack& stack = m_target.stack;
            for (int i = 0; i <= stack.Top(); ++i)
                if (doomed.count(stack.At(i).node)) stack.At(i).node = nullptr;
        }
    }
    (void)node.ForgetFar(self, false);
}

SiteTime CTransferWorker::ListedDate(const FindRecord& record, const memofik* known) const {
    const SiteTime* dateFar = known && (known->m_flags & NF_FAR) ? &known->m_dateFar : nullptr;
    const SiteTime* dateHere = known && (known->m_flags & NF_HERE) ? &known->m_dateHere : nullptr;
    return TreeDateOfListed(record.modified, record.resolution, m_target.entry.options, dateFar, dateHere);
}

// Merges what the far side holds at `node`'s path into its parent, as a folder or as a file.
// When the node is of the other kind, it loses its far side and a node of the right kind takes
// it over (a folder object never stands for a far file, nor a file object for a far folder).
memofik* CTransferWorker::MergeFar(memofik& node, bool asFolder, NodeFlags extra, SiteTime date,
                                   double size) {
    memodir* parent = node.m_parent;
    if (!parent) return &node;
    if (node.IsFolder() != asFolder) ForgetFarSafely(node, true);
    memofik tmpl(parent, node.m_path, NF_FAR | extra | (asFolder ? NF_FOLDER : 0), 0, date, 0, size);
    tmpl.m_linkTarget = (extra & NF_LINK) ? node.m_linkTarget : std::string();
    if (!asFolder) m_target.rules.MarkText(tmpl);
    const bool noext = m_target.rules.m_noext;
    return asFolder ? static_cast<memofik*>(parent->AddFarFolder(tmpl, noext))
                    : parent->AddFarFile(tmpl, noext);
}

namespace {

// A listed name may become a node's last component only when neither it nor the far path made
// of it ("...lnk" loses ".lnk" and becomes "..") can lead outside the listed folder.
bool UsableFarName(const std::string& name, bool stripNoext) {
    return IsSafeEntryName(name) && IsSafeEntryName(MergeKey(name, stripNoext));
}

// After a listing of `folder`: the children it did not give again lose their far side, with
// everything below them (nodes known only far are destroyed, their queued operations cancelled
// first). A folder given again keeps what is below it until its own listing, so that a listing
// that fails later leaves that part of the tree as it was known.
void ForgetUnlisted(memodir& folder, const std::unordered_set<const memofik*>& listed,
                    OperationStack& stack) {
    auto unlisted = [&](const memofik* child) {
        return child && (child->m_flags & NF_FAR) && !listed.count(child);
    };
    std::unordered_set<const memofik*> doomed;
    for (int i = 0; i < folder.ChildCount(); ++i) {
        memofik* child = folder.Child(i);
        if (!unlisted(child)) continue;
        if (!(child->m_flags & NF_HERE))
            AddSubtree(*child, doomed);
        else if (auto* sub = dynamic_cast<memodir*>(child))
            CollectForgotten(*sub, doomed);
    }
    for (int i = 0; i <= stack.Top(); ++i)
        if (doomed.count(stack.At(i).node)) stack.At(i).node = nullptr;
    for (int i = 0; i < folder.ChildCount(); ++i) {
        memofik* child = folder.Child(i);
        if (unlisted(child) && !child->ForgetFar(true, false)) folder.DestroyChild(i);
    }
    folder.CompactAndRecount();
}

}  // namespace

bool CTransferWorker::ListFolder(memofik& node) {
    if (StopCheck()) return false;
    auto* folder = dynamic_cast<memodir*>(&node);
    if (!folder) return true;  // only a folder has a listing
    const SiteRules& rules = m_target.rules;
    std::string far;
    if (!node.m_path.empty() && !FarPath(node, far)) return false;
    const std::string prefix = node.m_path.empty() ? std::string() : far + "/";
    const std::string pattern = prefix + "*";
    m_sink.SetCurrentFile(pattern);

    CSiteFinder finder(*m_far);
    FarError err;
    const bool found = finder.FindFirst(pattern, &err);
    if (finder.Failed()) {
        if (!err.text.empty()) LogResponse(err.text);
        // A listing that broke off says nothing of the folder: what was known of its far side
        // stays, and the run fails. Only the server's "no such folder" means it holds nothing.
        if (!err.missing) return StopCheck() ? false : Failed(kErrorOperation);
    }
    // The listing alone decides what the server holds in the folder.
    std::unordered_set<const memofik*> listed;
    if (found) {
        memodir::MergeIndexScope index(*folder, rules.m_noext, finder.Count());
        do {
            if (finder.IsDots() || !UsableFarName(finder.Name(), rules.m_noext)) continue;
            const FindRecord& record = finder.Record();
            if (SkipFarTemporary(far, record)) continue;
            if (record.attributes & kShownAttributes) LogResponse("attribut " + prefix + " " + record.name);
            std::string linkTarget;
            const bool isFolder = finder.IsFolder(linkTarget);
            std::string name = record.name;
            if (rules.IgnoredByParameters(prefix, name, isFolder, true)) continue;

            const std::string path = prefix + name;
            const SiteTime date =
                ListedDate(record, folder->FarMatch(path, isFolder || finder.IsLink(), rules.m_noext));
            const double size = static_cast<double>(record.size);
            m_sink.SetCurrentFile(path);
            if (isFolder) {
                ++m_foldersSeen;
                memofik tmpl(folder, path, NF_FAR | NF_FOLDER, 0, date, 0, size);
                // The entry carries no update mode: a merged node keeps the one it has.
                memodir* sub = folder->AddFarFolder(tmpl, rules.m_noext);
                sub->m_flags &= ~NF_LINK;
                listed.insert(sub);
                if (!PushOperation(sub, 0, OP_LIST_FOLDER)) return false;
            } else if (finder.IsLink()) {
                // Held as a folder node until the target is looked up.
                memofik tmpl(folder, path, NF_FAR | NF_LINK, 0, date, 0, size);
                tmpl.m_linkTarget = linkTarget;
                listed.insert(folder->AddFarFolder(tmpl, rules.m_noext));
            } else {
                memofik tmpl(folder, path, NF_FAR, 0, date, 0, size);
                rules.MarkText(tmpl);
                memofik* file = folder->AddFarFile(tmpl, rules.m_noext);
                file->m_flags &= ~NF_LINK;
                NoteListed(*file, record);
                listed.insert(file);
            }
        } while (finder.FindNext());
    }
    finder.Close();
    ForgetUnlisted(*folder, listed, m_target.stack);
    return !StopCheck();
}

bool CTransferWorker::GetEntryInfo(memofik& node, bool userRequest) {
    if (StopCheck()) return false;
    std::string far;
    if (!FarPath(node, far)) return false;
    m_sink.SetCurrentFile(far);
    FindRecord record;
    bool found = false;
    FarError err;
    if (!m_far->LookUp(far, record, found, &err)) {
        if (!err.text.empty()) LogResponse(err.text);
        m_error = kErrorOperation;
        LogText(kErrorOperation);
        return false;
    }
    if (!found) {
        node.m_flags &= ~NF_FAR;
        ForgetFarSafely(node, true);
        node.m_sizeFar = 0;
        node.m_dateFar = Now();
        return !StopCheck();
    }
    const SiteTime date = ListedDate(record, &node);
    const double size = static_cast<double>(record.size);
    std::string linkTarget;
    const bool isFolder = record.IsFolder();
    const bool isLink = !isFolder && record.IsLink();
    if (!isFolder) linkTarget = record.linkTarget;
    if (isFolder && node.IsFolder() && !userRequest) {
        node.m_flags |= NF_FAR;
        node.m_sizeFar = size;
        node.m_dateFar = date;
    } else if (isFolder) {
        memofik* merged = MergeFar(node, true, 0, date, size);
        if (userRequest && !PushOperation(merged, 0, OP_LIST_FOLDER)) return false;
    } else if (isLink) {
        node.m_linkTarget = linkTarget;
        memofik* merged = MergeFar(node, true, NF_LINK, date, size);
        merged->m_linkTarget = linkTarget;
        merged->m_flags &= ~NF_MODE_MASK;
    } else {
        memofik* merged = MergeFar(node, false, 0, date, size);
        merged->m_flags &= ~(NF_LINK | NF_MODE_MASK);
        NoteListed(*merged, record);
    }
    return !StopCheck();
}

bool CTransferWorker::GetLinkInfo(memofik& node) {
    if (StopCheck()) return false;
    std::string far;
    if (!FarPath(node, far)) return false;
    // The target is only looked up, never written to: it may lie anywhere the link points, and
    // whatever it is, the node keeps its own path.
    std::string target = node.m_linkTarget;
    if (target.empty()) {
        target = far;  // the listing gave no target: the server follows the link at its own path
    } else if (target.front() != '/') {
        // A relative target is read from the link's own folder.
        const std::size_t slash = far.rfind('/');
        if (slash != std::string::npos && slash != 0) target = far.substr(0, slash + 1) + target;
    }
    m_sink.SetCurrentFile(target);
    FindRecord record;
    bool found = false;
    FarError err;
    if (!m_far->LookUp(target, record, found, &err)) {
        if (!err.text.empty()) LogResponse(err.text);
        m_error = kErrorOperation;
        LogText(kErrorOperation);
        return false;
    }
    if (!found) {
        node.m_sizeFar = 0;
        node.m_flags &= ~(NF_FAR | NF_MODE_MASK);
        node.m_dateFar = Now();
        ForgetFarSafely(node, true);
        return !StopCheck();
    }
    const SiteTime date = ListedDate(record, &node);
    const double size = static_cast<double>(record.size);
    constexpr NodeFlags kResolved = NF_LINK | NF_LINK_RESOLVED;
    if (record.IsFolder()) {
        memofik* merged = MergeFar(node, true, kResolved, date, size);
        // A merge into the existing folder node ORs only the high flag bits: set the low one here.
        merged->m_flags |= kResolved;
        if (!PushOperation(merged, 0, OP_LIST_FOLDER)) return false;
    } else {
        // The link becomes a file node for its path, with the far data of its target.
        (void)MergeFar(node, false, kResolved, date, size);
    }
    return !StopCheck();
}

}  // namespace orv
