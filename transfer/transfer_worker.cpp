// The run of a transfer worker: connection, the operation loop, folder operations and rename.
// Copies are in worker_copy.cpp, listings in worker_listing.cpp.

#include "transfer_worker.h"

#include <utility>

#include "connection_entry.h"
#include "file_io.h"
#include "ftp_status.h"
#include "key_table.h"
#include "operation_scheduler.h"
#include "safe_path.h"
#include "sent_files.h"
#include "site_rules.h"
#include "snapshot_checkpoint.h"
#include "texts.h"
#include "tls_login.h"
#include "transfer_sink.h"
#include "tree.h"

namespace orv {

bool IsAnonymousLogin(const std::string& login) {
    return EqualsNoCase(AccountOf(login), "anonymous");
}

// The sink and the stop flag are held by reference, so both must outlive the worker.
CTransferWorker::CTransferWorker(RunTarget target, TransferSink& sink, const std::atomic<bool>& stop,
                                 FarSideFactory& factory)
    : m_target(target), m_sink(sink), m_stop(stop), m_factory(factory) {}

// The far side closes its files and its connection as it goes; the key table goes with it.
CTransferWorker::~CTransferWorker() = default;

// --- reporting ---

bool CTransferWorker::StopCheck() {
    if (!m_stop.load(std::memory_order_acquire)) return false;
    // Logged at the first sighting only; later checks return true silently. Connect also reads
    // m_stopped to tell a stop from a failed connection.
    if (!m_stopped) LogText(kTextStopRegistered);
    m_stopped = true;
    return true;
}

void CTransferWorker::LogText(int textId) {
    m_sink.Status(kStatusLogText, textId);
}

void CTransferWorker::LogFormatted(int textId, const std::string& argument) {
    LogResponse(FormatText(LoadText(textId), argument));
}

void CTransferWorker::LogResponse(std::string text) {
    m_sink.PushResponse(std::move(text));
}

// Returns false in every case, so that a caller can log, set the error and leave in one statement.
// A far error with code 0 takes the fallback, so m_error does not stay 0 unless the fallback is 0.
bool CTransferWorker::FarFailed(const FarError& err, int fallback) {
    if (!err.text.empty()) LogResponse(err.text);
    m_error = err.code != 0 ? err.code : fallback;
    return false;
}

bool CTransferWorker::Failed(int code) {
    // For this code the error number is also the number of its text; other codes are recorded
    // without a line in the log.
    if (code == kErrorOperation) LogText(kErrorOperation);
    m_error = code;
    return false;
}

bool CTransferWorker::FarPath(const memofik& node, std::string& out) {
    const SiteRules& rules = m_target.rules;
    // On a refusal the node's path is logged and the operation fails; callers must leave before
    // using `out`.
    if (GuardedPath(PathSide::Far, node.m_path, rules.m_localRoot, rules.m_noext, out)) return true;
    LogFormatted(kTextPathRefused, node.m_path);
    return Failed(kErrorOperation);
}

bool CTransferWorker::LocalPathOf(const memofik& node, std::string& out) {
    // Without a local folder there is no local side: the guard refuses every local path.
    const SiteRules& rules = m_target.rules;
    if (GuardedPath(PathSide::Here, node.m_path, rules.m_localRoot, rules.m_noext, out)) return true;
    LogFormatted(kTextPathRefused, node.m_path);
    return Failed(kErrorOperation);
}

// --- the run ---

bool CTransferWorker::Run() {
    // No operation is leased unless the connection stands and the root folder has been entered,
    // since Connect ends with EnterRoot.
    if (!Connect() || StopCheck()) return false;
    OperationScheduler ops(m_target.stack, m_target.root, m_target.checkpoint, m_stop);
    const bool ok = Operate(ops);
    // Logged whether or not the operations succeeded, so a run that breaks off still tells how
    // many files it found unchanged.
    LogUnchangedCount(m_sink, m_unchangedFiles);
    return ok;
}

bool CTransferWorker::Operate(OperationScheduler& ops) {
    OperationScheduler::Lease lease;
    while (ops.Next(lease)) {
        // A rename reads the second node, so a lease without its second operation is handed back
        // as not done before anything is executed.
        if (lease.missingSecond) {
            ops.Done(lease, false);
            return Failed(kErrorOperation);
        }
        const bool ok = Execute(lease.op, lease.second);
        // A failure that set no code of its own still gets one, because 0 would read as a run that
        // ended well.
        if (!ok && m_error == 0) m_error = kErrorOperation;
        // Between two operations the tree is whole: the scheduler saves what has been done then,
        // so that a run killed later does not do it again.
        const bool stopped = ok && StopCheck();
        // The lease goes back on every path, before the loop is left. The stop is looked at only
        // after a success, so a failed operation is not followed by the stop text; a stop ends the
        // loop without setting m_error.
        ops.Done(lease, ok && !stopped);
        if (!ok || stopped) return false;
    }
    // Operation 46, the end of the stack, does nothing.
    if (StopCheck()) return false;
    // The loop running out does not prove that all the work was done: a halted scheduler makes the
    // run return false, and the dating of sends below is skipped.
    if (ops.Halted()) return false;
    DateUndatedSends();
    return !StopCheck();
}

bool CTransferWorker::Execute(const SiteOperation& op, const SiteOperation& second) {
    memofik& node = *op.node;
    switch (op.code) {
        case OP_CREATE_FOLDER:
            return CreateFolder(node, op.argument);
        case OP_REMOVE_FOLDER:
            return RemoveFolder(node, op.argument);
        case OP_ERASE_FILE:
            return EraseFile(node, op.argument);
        case OP_COPY_FILE:
        case OP_COPY_FILE_ALIAS:
            return CopyFile(node, op.argument);
        case OP_RENAME:
            return RenameNode(node, *second.node);
        case 43:
        case 44:
        case 45:
        case OP_END_OF_STACK:
            return true;
        case OP_LIST_FOLDER: {
            // True here means either that the ancestors were queued and this operation will come
            // back, or that a push failed. Only m_error tells them apart: 0 lets the run go on,
            // anything else ends it.
            if (QueueMissingAncestors(op, true)) return m_error == 0;
            // Two counts packed in one value, multiplied in 64 bits: 3 folders seen and 2 listed
            // give 3 * 65536 + 2 = 196610. It is sent before the increment, so the folder about to
            // be listed is not yet counted.
            m_sink.Status(kStatusListProgress,
                          static_cast<std::int64_t>(m_foldersSeen) * 65536 + m_foldersListed);
            ++m_foldersListed;
            return ListFolder(node);
        }
        case OP_INFO:
        case OP_ANCESTOR_INFO: {
            if (QueueMissingAncestors(op, false)) return m_error == 0;
            // With an empty path there is no name to ask the server about, so the node is listed
            // as a folder, with the same progress report as a listing.
            if (node.m_path.empty()) {
                m_sink.Status(kStatusListProgress,
                              static_cast<std::int64_t>(m_foldersSeen) * 65536 + m_foldersListed);
                ++m_foldersListed;
                return ListFolder(node);
            }
            return GetEntryInfo(node, op.code == OP_INFO);
        }
        case OP_LINK_INFO:
        case OP_ANCESTOR_LINK_INFO:
            if (QueueMissingAncestors(op, false)) return m_error == 0;
            return GetLinkInfo(node);
        default:
            // An unknown code is noted in the log but counts as done, so it does not end the run.
            LogResponse("fonction inconnue");
            return true;
    }
}

bool CTransferWorker::PushOperation(memofik* node, std::int32_t argument, std::int32_t code) {
    if (m_target.stack.Push(node, argument, code) >= 0) return true;
    // The stack grows as needed; no memory for one more entry: stopping here is the only way
    // not to lose work silently.
    LogText(kTextEngineStackFull);
    // Set directly and not through Failed, which would add the general error text after the one
    // just logged.
    m_error = kErrorOperation;
    return false;
}

// Makes sure the folders above a node have been asked about before the node itself. The operation
// is pushed back first and its missing ancestors after it, so the stack gives them out before it.
// For f in a/b/c with b and c not known on the far side, the pushes are f, c, b and the order of
// work is b, c, f.
bool CTransferWorker::QueueMissingAncestors(const SiteOperation& op, bool fromSelf) {
    // The mark lets an operation be put off once only; without it, an ancestor that really is
    // missing on the server would have it queued again forever.
    if (op.argument & kArgAncestorsAsked) return false;
    bool queued = false;
    // A listing starts from the folder itself, which must exist to be listed; an information
    // request starts from the parent. The node without a parent, the root, is never asked about.
    for (memofik* n = fromSelf ? op.node : op.node->m_parent; n && n->m_parent; n = n->m_parent) {
        if (n->m_flags & NF_FAR) continue;
        if (!queued) {
            queued = true;
            if (!PushOperation(op.node, op.argument | kArgAncestorsAsked, op.code)) return true;
        }
        // Walking upwards, the uppermost folder is pushed last and so is asked first.
        if (!PushOperation(n, kArgAncestorsAsked, OP_ANCESTOR_INFO)) return true;
    }
    return queued;
}

// --- connection ---

bool CTransferWorker::Connect() {
    const ConnectionEntry& entry = m_target.entry;
    if (entry.serverUrl.empty()) {
        m_sink.Status(kStatusMessageBox, kErrorBadUrl);
        m_error = kErrorBadUrl;
        return false;
    }
    FarLogin login;
    login.serverUrl = entry.serverUrl;
    login.user = AccountOf(entry.login);
    login.password = entry.password;
    login.timeoutSeconds = entry.timeout;
    login.options = &m_target.entry.options;
    login.tls = TlsOptionsOf(entry.options);
    if (StopCheck()) return false;
    LogText(kTextLogin);

    // A server address of a single character stands for a drive: "D" is logged below as "D:/", and
    // no login hook is set for it.
    const bool emulation = entry.serverUrl.size() == 1;
    m_far = m_factory.Make(emulation, m_sink);
    if (!m_far) {
        LogText(kErrorNoSession);
        m_error = kErrorNoSession;
        return false;
    }
    if (emulation) {
        LogFormatted(kTextChangingFolder, entry.serverUrl + ":/");
    } else {
        // Asks for a stop once more just before the login, so that OnConnecting, which starts the
        // display's watchdog, is not called for a run already stopped.
        login.beforeLogin = [this] {
            if (StopCheck()) return false;
            m_sink.OnConnecting();
            return true;
        };
    }
    FarError err;
    if (!m_far->Connect(login, &err)) {
        // A stop noticed during the connection is not an error: m_error stays as it was and no
        // failure is reported to the sink.
        if (m_stopped) return false;
        if (!err.certificateSha256.empty()) m_sink.OnUntrustedCertificate(err.certificateSha256);
        if (err.loginRefused) m_sink.OnLoginRefused();
        FarFailed(err, emulation ? kErrorUnmounted : kErrorClient);
        // The numbered errors of the connection say what to check; the client's own errors
        // have already logged their text.
        if (m_error == kErrorNoSession || m_error == kErrorBadUrl || m_error == kErrorUnmounted)
            LogText(m_error);
        return false;
    }
    if (!emulation) {
        // Comes before the root folder is entered, so that what was learned about encryption is
        // kept in the options even if that step fails.
        NoteTls(m_far->TlsState());
        const std::string welcome = m_far->LoginResponse();
        if (!welcome.empty()) LogResponse(welcome);
    }
    if (StopCheck()) return false;
    return EnterRoot();
}

FtpTlsOptions TlsOptionsOf(const EntryOptions& options) {
    FtpTlsOptions tls;
    switch (options.tls) {
        case TlsMode::Plain:
            tls.mode = FtpTlsMode::Plain;
            break;
        case TlsMode::WhenOffered:
            tls.mode = FtpTlsMode::WhenOffered;
            break;
        case TlsMode::Required:
            tls.mode = FtpTlsMode::Required;
            break;
    }
    tls.seenBefore = options.tlsSeen;
    tls.pin = options.tlsPin;
    return tls;
}

void CTransferWorker::NoteTls(const FtpTlsState& tls) {
    // A plain connection changes nothing, so a tlsSeen set by an earlier run is not cleared.
    if (!tls.on) return;
    // From now on this entry never goes back to plain text silently (the run saves the options).
    EntryOptions& options = m_target.entry.options;
    options.tlsSeen = true;
    if (tls.pinNow) {
        options.tlsPin = tls.fingerprint;
        // The inner call puts in the reason, the outer one the fingerprint; swapping them would
        // swap the two in the text.
        LogResponse(FormatText(FormatText(LoadText(kTextCertificatePinnedNow), tls.reason), tls.fingerprint));
    }
}

bool CTransferWorker::EnterRoot() {
    const std::string& root = m_target.entry.subAccountFolder;
    if (root.empty()) return true;
    LogFormatted(kTextChangingFolder, root);
    FarError err;
    // The whole path is tried in one step first; the walk that creates folders runs only when that
    // fails.
    if (m_far->ChangeFolder(root, &err)) return true;
    // A root that begins with a dot, such as "./web", is never created folder by folder: if it
    // cannot be entered, the run ends with its own error.
    if (root.front() == '.') {
        LogText(kErrorRootUnreachable);
        m_error = kErrorRootUnreachable;
        return false;
    }
    return CreateRootPath(root);
}

bool CTransferWorker::CreateRootPath(const std::string& root) {
    // The closing slash guarantees that find succeeds for every segment. "www/site" becomes
    // "www/site/", which gives "www" with start at 4, then "site" with start at 9, the length,
    // where the loop ends. The root must not be empty, as back() is read; EnterRoot has seen to
    // that.
    const std::string walk = root.back() == '/' ? root : root + "/";
    std::size_t start = 0;
    while (start < walk.size()) {
        const std::size_t slash = walk.find('/', start);
        const std::string segment = walk.substr(start, slash - start);
        start = slash + 1;
        FarError err;
        LogFormatted(kTextChangingFolder, segment);
        // Each segment is relative to the folder entered before it, and is created only when it
        // cannot be entered. An empty one, from a leading or doubled slash, is neither entered nor
        // created and fails the operation.
        if (!segment.empty() && m_far->ChangeFolder(segment, &err)) continue;
        LogFormatted(kTextCreatingFolder, segment);
        if (segment.empty() || !m_far->CreateFolder(segment, &err)) {
            if (!err.text.empty()) LogResponse(err.text);
            return Failed(kErrorOperation);
        }
        if (StopCheck()) return false;
        LogFormatted(kTextChangingFolder, segment);
        if (!m_far->ChangeFolder(segment, &err)) {
            if (!err.text.empty()) LogResponse(err.text);
            return Failed(kErrorOperation);
        }
    }
    return true;
}

// --- folder and file operations ---

bool CTransferWorker::CreateFolder(memofik& node, std::int32_t side) {
    std::string text;
    if (side == SIDE_HERE) {
        std::string local;
        if (!LocalPathOf(node, local)) return false;
        if (!fileio::MakeFolder(local, &text)) {
            LogResponse(text);
            return Failed(kErrorOperation);
        }
        // The flag records on which side the node exists, so it is set only once the folder has
        // really been made.
        node.m_flags |= NF_HERE;
        return true;
    }
    std::string far;
    if (!FarPath(node, far)) return false;
    LogFormatted(kTextCreatingFolder, far);
    FarError err;
    if (!m_far->CreateFolder(far, &err)) {
        if (!err.text.empty()) LogResponse(err.text);
        return Failed(kErrorOperation);
    }
    node.m_flags |= NF_FAR;
    return true;
}

bool CTransferWorker::RemoveFolder(memofik& node, std::int32_t side) {
    std::string text;
    if (side == SIDE_HERE) {
        std::string local;
        if (!LocalPathOf(node, local)) return false;
        if (!fileio::RemoveFolder(local, &text)) {
            LogResponse(text);
            return Failed(kErrorOperation);
        }
        node.m_flags &= ~NF_HERE;
        return true;
    }
    std::string far;
    if (!FarPath(node, far)) return false;
    // A folder kept for a conflict below it counts as a success, so the run goes on; NF_FAR stays
    // set because the folder is still on the server.
    if (KeepsConflictBelow(node)) {
        LogFormatted(kTextFolderKept, far);
        return true;
    }
    LogFormatted(kTextRemovingFolder, far);
    FarError err;
    if (!m_far->RemoveFolder(far, &err)) {
        if (!err.text.empty()) LogResponse(err.text);
        return Failed(kErrorOperation);
    }
    node.m_flags &= ~NF_FAR;
    return true;
}

bool CTransferWorker::EraseFile(memofik& node, std::int32_t side) {
    std::string text;
    if (side == SIDE_HERE) {
        std::string local;
        if (!LocalPathOf(node, local)) return false;
        if (!fileio::RemoveFile(local, &text)) {
            LogResponse(text);
            return Failed(kErrorOperation);
        }
        node.m_flags &= ~NF_HERE;
        node.m_sizeHere = 0;
        return true;
    }
    std::string far;
    if (!FarPath(node, far)) return false;
    FarCopyCheck check = FarCopyCheck::Unchecked;
    // Must come before the deletion: it tells whether the server's copy is still the expected one.
    // False means the check itself failed, and the operation with it.
    if (!CheckBeforeChange(node, far, check)) return false;
    if (check == FarCopyCheck::Changed) return true;  // someone else's copy: left alone
    if (check == FarCopyCheck::Missing) {
        // Gone already: the erasure is done.
        LogFormatted(kTextNothingToErase, far);
        node.m_flags &= ~NF_FAR;
        node.m_sizeFar = 0;
        return true;
    }
    LogFormatted(kTextRemoving, far);
    FarError err;
    if (!m_far->DeleteFile(far, &err)) {
        if (!err.text.empty()) LogResponse(err.text);
        return Failed(kErrorOperation);
    }
    node.m_flags &= ~NF_FAR;
    node.m_sizeFar = 0;
    // What is remembered about the file is dropped only after the server has deleted it, so a
    // refused deletion leaves the records as they were.
    ForgetRecord(node);
    ForgetChecked(far);
    return true;
}

namespace {

// Gives every node below `folder` the path prefix `to` instead of `from`.
void ReplacePrefix(memodir& folder, const std::string& from, const std::string& to) {
    for (int i = 0; i < folder.ChildCount(); ++i) {
        memofik* child = folder.Child(i);
        if (!child) continue;
        // Both prefixes end in a slash, so renaming "a/b" to "a/c" turns "a/b/x" into "a/c/" + "x"
        // but leaves "a/bc/x" alone.
        if (child->m_path.compare(0, from.size(), from) == 0)
            child->m_path = to + child->m_path.substr(from.size());
        // The cast gives null for a plain file, so the recursion goes down into folders only.
        if (auto* sub = dynamic_cast<memodir*>(child)) ReplacePrefix(*sub, from, to);
    }
}

}  // namespace

bool CTransferWorker::RenameNode(memofik& first, memofik& second) {
    std::string from;
    std::string to;
    // Both paths must pass the guard before the server is asked for anything.
    if (!FarPath(first, from) || !FarPath(second, to)) return false;
    FarError err;
    if (!m_far->Rename(from, to, &err)) {
        if (!err.text.empty()) LogResponse(err.text);
        return Failed(kErrorOperation);
    }
    // The first node takes over the second's place; NF_FOLDER stays with the object's kind.
    first.m_flags |= second.m_flags & ~NF_FOLDER;
    // The local side comes from the second node, which loses its own below; the first node's far
    // size is left alone, as a rename does not change the contents.
    first.m_sizeHere = second.m_sizeHere;
    first.m_dateHere = second.m_dateHere;
    second.m_flags &= ~NF_HERE;
    second.m_sizeHere = 0;
    // Every node below a renamed folder carries the folder's path in its own.
    if (auto* folder = dynamic_cast<memodir*>(&first))
        ReplacePrefix(*folder, first.m_path + "/", second.m_path + "/");
    // The server's bytes moved with the name.
    if (m_target.sent) m_target.sent->Rename(first.m_path, second.m_path);
    // Changed last: the prefix replacement and the sent record above both need the old path.
    first.m_path = second.m_path;
    return true;
}

bool CTransferWorker::SetFileTime(const std::string& localPath, SiteTime time) {
    std::string text;
    // A file whose time cannot be set fails the operation, with the system's text logged before
    // the general one.
    if (fileio::SetTimes(localPath, time, &text)) return true;
    LogResponse(text);
    return Failed(kErrorOperation);
}

}  // namespace orv
