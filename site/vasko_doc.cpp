#include "vasko_doc.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "comparison.h"
#include "entry_options.h"
#include "entry_paths.h"
#include "erase_guard.h"
#include "parameters_file.h"
#include "sent_date_rule.h"
#include "snapshot.h"

namespace orv {

namespace {

int g_documentsCreated = 0;
// Open documents, for the same-server check; user-interface thread only.
std::vector<CVaskoDoc*>& OpenDocuments() {
    static std::vector<CVaskoDoc*> docs;
    return docs;
}

void ToSlashes(std::string& s) { std::replace(s.begin(), s.end(), '\\', '/'); }

}  // namespace

int CVaskoDoc::DocumentsCreated() { return g_documentsCreated; }
int CVaskoDoc::DocumentsOpen() { return static_cast<int>(OpenDocuments().size()); }

CVaskoDoc::CVaskoDoc(UiHost& host, std::string appRoot, std::string entryName, std::string snapshotPath)
    : m_host(host),
      m_appRoot(std::move(appRoot)),
      m_entry(std::make_unique<ConnectionEntry>()),
      m_path(std::move(snapshotPath)) {
    m_number = ++g_documentsCreated;
    m_entry->name = std::move(entryName);
    (void)LoadParameters(*m_entry, m_appRoot);
    for (const CVaskoDoc* other : OpenDocuments()) {
        if (other->m_entry->serverUrl == m_entry->serverUrl && other->m_entry->login == m_entry->login) {
            m_entry->status = kStatusSameServerOpen;
            break;
        }
    }
    OpenDocuments().push_back(this);
    ToSlashes(m_entry->localFolder);
    m_rules.SetFromEntry(*m_entry);
    m_rules.m_progress = [this](std::string_view path) { m_host.busyText(path); };
    m_title = m_entry->name;
}

CVaskoDoc::~CVaskoDoc() {
    if (!m_closed) OnCloseDocument();
    m_root.reset();
    if (m_closeCommand != 0) m_host.postCommand(m_closeCommand);
}

void CVaskoDoc::OnCloseDocument() {
    if (m_closed) return;
    m_closed = true;
    m_lock.Release();
    auto& docs = OpenDocuments();
    docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
    if (docs.empty()) m_host.lastDocumentClosed();
}

bool CVaskoDoc::OnOpenDocument() {
    // One writer per entry: a window and a cron run never both write the snapshot.
    std::string holder;
    if (!m_readOnly && m_lock.Acquire(m_path, &holder) == LockResult::Busy) {
        m_host.showMessageFormat(kTextEntryLocked, holder);
        return false;
    }
    m_host.beginBusy();
    // An entry whose snapshot was never written starts as an empty site, not as a damaged one.
    std::error_code ec;
    SnapshotReadResult read;
    if (std::filesystem::exists(m_path, ec)) read = ReadSnapshotFile(m_path, m_rules);
    if (read.failed) {
        m_root.reset();
        m_lock.Release();  // a document that did not open holds nothing
        m_host.endBusy();
        if (!m_readOnly) (void)ResetDamagedSnapshot(m_path, TemplateSnapshotPath(m_appRoot));
        m_host.showMessage(kTextInvalidSnapshot);
        return false;
    }
    m_root = std::move(read.root);
    (void)m_sent.Load(SentPath());
    PostLoad();
    m_treeShown = 0;
    m_host.endBusy();
    m_modified = false;
    return true;
}

void CVaskoDoc::PostLoad() {
    if (!m_root) m_root = std::make_unique<memodir>(64, nullptr, std::string{}, 0, 0, 0, 0.0, 0.0);
    m_root->m_parent = nullptr;
    m_root->SetState(ST_NONE);
    m_root->m_flags |= NF_HERE | NF_FAR;
    if (m_entry->connectionType == CT_FTP_READ) m_root->SetImport(true);
    m_root->ScanFolder(std::string{}, m_rules);
    for (int i = 0; i < m_root->ChildCount(); ++i) {
        if (memofik* child = m_root->Child(i)) child->RecheckIgnoreByParameters(m_rules);
    }
    ComputeAllStates();
}

void CVaskoDoc::ComputeAllStates() {
    FullRefresh(*m_root, m_reverse != 0);
    if (m_entry->options.sendOnDateChange && m_reverse == 0) MarkSentDateChanges(*m_root, m_sent);
}

std::string CVaskoDoc::SentPath() const {
    return SentFilePath(EntryFolderPath(m_appRoot, m_entry->name));
}

namespace {

// The files that the server holds as far as the snapshot knows: the only ones worth a record.
void CollectFarFiles(const memodir& folder, std::unordered_set<std::string>& out) {
    for (int i = 0; i < folder.ChildCount(); ++i) {
        const memofik* child = folder.Child(i);
        if (!child || !(child->m_flags & NF_FAR)) continue;
        if (child->IsFolder())
            CollectFarFiles(*static_cast<const memodir*>(child), out);
        else
            out.insert(child->m_path);
    }
}

}  // namespace

void CVaskoDoc::SaveSentWithoutQueued() {
    if (m_readOnly || m_sent.Size() == 0) return;
    std::unordered_set<std::string> queued;
    for (int i = 0; i <= m_stack.Top(); ++i) {
        const SiteOperation& op = m_stack.At(i);
        if (op.node && op.argument == SIDE_FAR && (op.code == OP_COPY_FILE || op.code == OP_COPY_FILE_ALIAS))
            queued.insert(op.node->m_path);
    }
    if (queued.empty()) return;
    // Unsaved, the records stay in memory for the run; only the file on the disk loses them.
    (void)m_sent.Save(SentPath(), &queued);
}

bool CVaskoDoc::OnSaveDocument(std::string_view /*anyPath*/) {
    if (!m_root || m_readOnly) return false;
    if (!WriteSnapshotFile(m_path, *m_root)) return false;
    if (m_sent.Size() != 0) {
        std::unordered_set<std::string> far;
        CollectFarFiles(*m_root, far);
        m_sent.KeepOnly([&far](const std::string& path) { return far.count(path) != 0; });
    }
    // A record file that cannot be written only costs transfers later; it leaves no wrong record
    // behind (the run's own records were left out of it before the run).
    if (m_sent.Changed()) (void)m_sent.Save(SentPath());
    m_entry->contentsKnown = 1;
    m_entry->status = 0;
    if (m_pendingTime != 0) {
        m_entry->totalTime += m_pendingTime;
        m_entry->totalBytes += m_pendingBytes;
        m_pendingTime = 0;
        m_pendingBytes = 0;
    }
    if (!SaveParameters(*m_entry, m_appRoot)) return false;
    m_modified = false;
    return true;
}

CVaskoDoc::ShownFolder CVaskoDoc::ForgetShownFolder() {
    ShownFolder shown{m_currentFolder != nullptr, m_currentFolder ? m_currentFolder->m_path : std::string{}};
    m_currentFolder = nullptr;
    return shown;
}

void CVaskoDoc::FindShownFolder(const ShownFolder& shown) {
    if (!shown.any || !m_root) return;
    memofik* node = m_root->FindByPath(shown.path);
    m_currentFolder = node && node->IsFolder() ? static_cast<memodir*>(node) : m_root.get();
}

void CVaskoDoc::Refresh() {
    if (!m_root) return;
    // Compaction destroys nodes known on neither side, the shown folder among them perhaps.
    const ShownFolder shown = ForgetShownFolder();
    ComputeAllStates();
    FindShownFolder(shown);
}

bool CVaskoDoc::RefreshAndSave() {
    Refresh();
    return Save();
}

RunOutcome CVaskoDoc::RunStack(int attempts) {
    if (m_stack.Overflowed()) {
        m_stack.Clear();
        m_host.showMessage(kTextTooManyOperations);
        return RunOutcome::TooMany;
    }
    if (m_stack.Empty()) return RunOutcome::NothingToDo;
    // The worker may destroy the shown folder (a listing forgets far-only folders).
    const ShownFolder shown = ForgetShownFolder();
    SaveSentWithoutQueued();
    m_checkpoint.Start();
    const EntryOptions optionsBefore = m_entry->options;
    m_lastTransfer = m_host.runTransfers(*this, attempts);
    // The run learns things of the server (its clock offset, TLS used, a first contact's
    // certificate pinned) that must hold for the next run, even when this one failed and
    // nothing else is saved.
    if (!m_readOnly && m_entry->options != optionsBefore)
        (void)SaveEntryOptions(OptionsFilePath(EntryFolderPath(m_appRoot, m_entry->name)), m_entry->options);
    FindShownFolder(shown);
    m_pendingTime += m_lastTransfer.totalTime;
    m_pendingBytes += m_lastTransfer.totalBytes;
    return RunOutcome::Ran;
}

RunOutcome CVaskoDoc::UpdateSelection(int count, memofik* const* nodes) {
    m_stack.Clear();
    ListSelectionOperations(m_stack, nodes, count);
    if (count > 0) nodes[0]->ListAncestorOperations(m_stack);
    // A missing disk must never empty a web site: a mass erase runs only when someone says so.
    if (m_root && !m_stack.Overflowed()) {
        const EraseCheck check = CheckMassErase(*m_entry, *m_root, m_stack);
        if (check.risk != EraseRisk::None && !m_host.confirmMassErase(*this, check)) {
            m_stack.Clear();
            return RunOutcome::EraseRefused;
        }
    }
    const RunOutcome outcome = RunStack(m_entry->retries);
    if (outcome == RunOutcome::Ran) RefreshAndSave();
    return outcome;
}

RunOutcome CVaskoDoc::EraseFarContents() {
    m_stack.Clear();
    if (m_root) (void)m_root->ListEraseFar(m_stack, false);
    const RunOutcome outcome = RunStack(m_entry->retries);
    if (outcome == RunOutcome::Ran) RefreshAndSave();
    return outcome;
}

RunOutcome CVaskoDoc::RunPair(memofik* first, memofik* second) {
    m_stack.Clear();
    // The engine pops the first node's entry and takes the second, below it, as its partner.
    (void)m_stack.Push(second, 0, OP_RENAME);
    (void)m_stack.Push(first, 0, OP_RENAME);
    return RunStack(m_entry->retries);
}

RunOutcome CVaskoDoc::RunInfo(int count, memofik* const* nodes) {
    m_stack.Clear();
    for (int i = 0; i < count; ++i) (void)m_stack.Push(nodes[i], 0, OP_INFO);
    return RunStack(1);
}

RunOutcome CVaskoDoc::RunLinkInfo(int count, memofik* const* nodes) {
    m_stack.Clear();
    for (int i = 0; i < count; ++i) {
        if (nodes[i]->m_flags & NF_LINK) (void)m_stack.Push(nodes[i], 0, OP_LINK_INFO);
    }
    return RunStack(1);
}

RunOutcome CVaskoDoc::ImportAll() {
    if (!m_root) return RunOutcome::NothingToDo;
    std::vector<memofik*> imports;
    imports.reserve(16);
    m_root->CollectImports(imports);
    return RunInfo(static_cast<int>(imports.size()), imports.data());
}

void CVaskoDoc::BuildReport(std::string& text, memofik* const* nodes, int count, std::size_t limit) const {
    orv::BuildReport(text, *m_entry, m_rules, nodes, count, limit);
}

}  // namespace orv
